#include "common/DateText.h"

#include <QDate>
#include <QTime>

namespace {

// The digits at [from, from + count) as a number; -1 when one is no digit.
int digits(const QString& text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

namespace DateText {

QString shown(const QString& stored)
{
    // Read by position rather than through a date parser: an export formats
    // two dates for every one of up to a million items.
    if (stored.size() != 19 || stored.at(4) != QLatin1Char('-') ||
        stored.at(7) != QLatin1Char('-') || stored.at(10) != QLatin1Char(' ') ||
        stored.at(13) != QLatin1Char(':') || stored.at(16) != QLatin1Char(':'))
        return stored;
    const int year = digits(stored, 0, 4);
    const int month = digits(stored, 5, 2);
    const int day = digits(stored, 8, 2);
    const int hour = digits(stored, 11, 2);
    const int minute = digits(stored, 14, 2);
    const int second = digits(stored, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 ||
        !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return stored;
    QString out;
    out.reserve(19);
    out += QStringView(stored).left(4);
    out += QLatin1Char('/');
    out += QString::number(month);
    out += QLatin1Char('/');
    out += QString::number(day);
    out += QLatin1Char(' ');
    out += QString::number(hour);
    out += QLatin1Char(':');
    out += stored.mid(14, 2);
    out += QLatin1Char(':');
    out += stored.mid(17, 2);
    return out;
}

} // namespace DateText
