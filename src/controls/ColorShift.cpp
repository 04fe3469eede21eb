#include "controls/ColorShift.h"

#include <algorithm>
#include <cmath>

namespace ColorShift {

int roundHalfEven(double v)
{
    // The default floating-point rounding mode rounds ties to even.
    return int(std::nearbyint(v));
}

quint32 shift(quint32 colour, int amount, unsigned flags)
{
    // A bounced shift retries with the amount negated (64 for 0); a third
    // attempt is not made, so amounts beyond one channel's range cannot loop.
    for (int attempt = 0;; ++attempt) {
        int r = int(colour & 0xFF) + amount;
        int g = roundHalfEven(double(colour & 0xFF00) / 255.0 + amount);
        int b = 0;
        if (flags & ScaleBlue) {
            const int b0 = roundHalfEven(double(colour & 0xFF0000) / 65280.0);
            b = b0 + (amount * b0) / 192; // integer division truncates toward zero
        } else {
            b = roundHalfEven(double(colour & 0xFF0000) / 65280.0 + amount);
        }
        r = std::clamp(r, 0, 255);
        g = std::clamp(g, 0, 255);
        b = std::clamp(b, 0, 255);
        if (flags & Invert) {
            r = std::abs(255 - r);
            g = std::abs(255 - g);
            b = std::abs(255 - b);
        }
        const quint32 result = rgb(r, g, b);
        if (!(flags & Bounce) || (result != 0 && result != 0xFFFFFF) || attempt >= 2)
            return result;
        amount = amount == 0 ? 64 : -amount;
    }
}

} // namespace ColorShift
