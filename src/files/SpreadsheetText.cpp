#include "files/SpreadsheetText.h"

namespace SpreadsheetText {

namespace {

bool startsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// True when the text is apostrophes (at least minimum) followed by a
// character that starts a formula.
bool formulaAfterApostrophes(const QString& text, int minimum)
{
    int i = 0;
    while (i < text.size() && text.at(i) == u'\'')
        ++i;
    return i >= minimum && i < text.size() && startsFormula(text.at(i));
}

} // namespace

QString defused(const QString& text)
{
    return formulaAfterApostrophes(text, 0) ? QLatin1Char('\'') + text : text;
}

QString restored(const QString& text)
{
    return formulaAfterApostrophes(text, 1) ? text.mid(1) : text;
}

} // namespace SpreadsheetText
