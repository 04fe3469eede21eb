/*
 * Tests text against a single number pattern, and converts text that passes to a 32-bit whole
 * number or reports why it cannot.
 */
#include "common/NumberText.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace NumberText {

bool isNumber(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return pattern.match(text).hasMatch();
}

bool toWhole(const QString& text, qint32* out, QString* error)
{
    if (!isNumber(text)) {
        if (error)
            *error = QStringLiteral("类型不匹配");
        return false;
    }
    // The pattern allows blanks, so the text is trimmed first. nearbyint rounds ties to even, so
    // 2.5 gives 2 and 3.5 gives 4, while 3e9 falls outside qint32 and fails as overflow.
    const double value = std::nearbyint(text.trimmed().toDouble());
    if (!std::isfinite(value) || value < double(std::numeric_limits<qint32>::min()) ||
        value > double(std::numeric_limits<qint32>::max())) {
        if (error)
            *error = QStringLiteral("溢出");
        return false;
    }
    *out = qint32(value);
    return true;
}

} // namespace NumberText
