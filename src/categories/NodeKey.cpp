#include "categories/NodeKey.h"

#include "common/NumberText.h"

#include <QStringList>

QString NodeKey::make(qint32 fis1, qint32 fis2, qint32 id)
{
    // Made for every node of every tree build, so without the locale machinery.
    QChar buffer[40];
    int n = 0;
    auto put = [&buffer, &n](qint32 value) {
        qint64 v = value;
        if (v < 0) {
            buffer[n++] = QLatin1Char('-');
            v = -v;
        }
        char digits[12];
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
    qint32 values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (!NumberText::isNumber(split[i]) || !NumberText::toWhole(split[i], &values[i], nullptr))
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
