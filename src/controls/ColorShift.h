#pragma once

#include <QColor>
#include <QtGlobal>

// Colour values of the button control are 0x00BBGGRR (red in the low byte);
// values with the top bit set name a system colour (see SystemColor).
namespace ColorShift {

enum Flag : unsigned {
    None = 0,
    ScaleBlue = 1, // the blue channel moves in proportion to its own value
    Bounce = 2,    // a result of pure black or white is retried the other way
    Invert = 4,    // each channel becomes |255 - channel|
};

// Rounds to the nearest integer, an exact half to the even neighbour.
int roundHalfEven(double v);

// Shifts every channel of a direct colour by amount. Green and blue are read
// with the divisors 255 and 65280, so they come out up to one step higher
// than the input; the stored look of the buttons depends on that.
quint32 shift(quint32 colour, int amount, unsigned flags = None);
inline quint32 shiftB(quint32 colour, int amount)
{
    return shift(colour, amount, ScaleBlue);
}

constexpr quint32 rgb(int r, int g, int b)
{
    return quint32(r) | (quint32(g) << 8) | (quint32(b) << 16);
}
inline QColor toQColor(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
inline quint32 fromQColor(const QColor& c)
{
    return rgb(c.red(), c.green(), c.blue());
}

} // namespace ColorShift
