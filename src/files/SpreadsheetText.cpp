/*
 * Provides two pairs of inverse text transforms for spreadsheet files. defused and restored add or
 * take away one leading apostrophe before text a spreadsheet would treat as a formula.
 * escapedForWorkbook and unescapedFromWorkbook protect literal _xHHHH_ sequences with _x005F and
 * read them back.
 */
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
    // Counts the leading apostrophes.
    int i = 0;
    while (i < text.size() && text.at(i) == u'\'')
        ++i;
    // Examples: "=1" with minimum 0 matches, so defused gives "'=1". "'=1" with minimum 1 matches,
    // so restored drops one apostrophe. "'abc" matches neither and stays as it is.
    return i >= minimum && i < text.size() && startsFormula(text.at(i));
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// An escape "_xHHHH_" starts at i.
bool escapeAt(const QString& text, qsizetype i)
{
    // An escape needs seven characters: underscore, x, four hex digits, underscore.
    if (i + 7 > text.size() || text.at(i) != u'_' || text.at(i + 1) != u'x' ||
        text.at(i + 6) != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        if (!isHex(text.at(k)))
            return false;
    }
    return true;
}

} // namespace

QString escapedForWorkbook(const QString& text)
{
    // Text without "_x" cannot hold an escape, so it is returned unchanged.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size() + 7);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // For example, "_x000D_" becomes "_x005F_x000D_": the prefix goes before the underscore,
        // and the underscore itself is copied next.
        if (escapeAt(text, i))
            out += QLatin1String("_x005F");
        out += text.at(i);
    }
    return out;
}

QString unescapedFromWorkbook(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (escapeAt(text, i)) {
            // The four hex digits become one UTF-16 unit. "_x005F_x000D_" yields "_", and then
            // "x000D_" is copied as is, because no escape starts without an underscore. "_x000D_"
            // on its own yields a CR.
            out += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 7;
        } else {
            out += text.at(i);
            ++i;
        }
    }
    return out;
}

QString defused(const QString& text)
{
    return formulaAfterApostrophes(text, 0) ? QLatin1Char('\'') + text : text;
}

QString restored(const QString& text)
{
    return formulaAfterApostrophes(text, 1) ? text.mid(1) : text;
}

} // namespace SpreadsheetText
