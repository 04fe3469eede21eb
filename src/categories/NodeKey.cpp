#include "categories/NodeKey.h"

#include "common/NumberText.h"

#include <QStringList>

#include <cmath>

namespace {

// A numeric part as a whole 64-bit number: digits exactly, other numeric
// forms ("7.0", "1e3") rounded; false for text or a value out of range.
bool toId(const QString& part, qint64* out)
{
    if (!NumberText::isNumber(part))
        return false;
    const QString text = part.trimmed();
    bool ok = false;
    const qint64 exact = text.toLongLong(&ok);
    if (ok) {
        *out = exact;
        return true;
    }
    const double value = std::nearbyint(text.toDouble(&ok));
    // 2^63 itself is already out of range.
    if (!ok || !std::isfinite(value) || value < -9223372036854775808.0 ||
        value >= 9223372036854775808.0)
        return false;
    *out = qint64(value);
    return true;
}

} // namespace

QString NodeKey::make(qint64 fis1, qint64 fis2, qint64 id)
{
    // Made for every node of every tree build, so without the locale machinery.
    QChar buffer[64];
    int n = 0;
    auto put = [&buffer, &n](qint64 value) {
        // Unsigned, so that the most negative value has a magnitude too.
        quint64 v = quint64(value);
        if (value < 0) {
            buffer[n++] = QLatin1Char('-');
            v = 0 - v;
        }
        char digits[20];
        int d = 0;
        do {
            digits[d++] = char('0' + v % 10);
            v /= 10;
        } while (v > 0);
        while (d > 0)
            buffer[n++] = QLatin1Char(digits[--d]);
    };
    put(fis1);
    buffer[n++] = QLatin1Char('-');
    put(fis2);
    buffer[n++] = QLatin1Char('-');
    put(id);
    return QString(buffer, n);
}

NodeKey::Check NodeKey::parse(const QString& key, NodeKey* out)
{
    const QStringList split = key.split(QLatin1Char('-'));
    if (split.size() != 3)
        return Check::Malformed;
    qint64 values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (!toId(split[i], &values[i]))
            return Check::NotNumeric;
    }
    NodeKey k;
    k.fis1 = values[0];
    k.fis2 = values[1];
    k.id = values[2];
    // The level comes from the key's text, as stored.
    if (split[0] == QLatin1String("0") && split[1] == QLatin1String("0"))
        k.level = 1;
    else if (split[1] == QLatin1String("0"))
        k.level = 2;
    else
        k.level = 3;
    *out = k;
    return Check::Ok;
}

QString NodeKey::message(Check check)
{
    switch (check) {
    case Check::Malformed:
        return QStringLiteral("所选对象的关键字格式错误！");
    case Check::NotNumeric:
        return QStringLiteral("所选对象的关键字数据错误！");
    case Check::Ok:
        break;
    }
    return {};
}
