/*
 * A write-only filter in front of another device that rewrites the hex codes in PDF ToUnicode
 * CMaps, so that a glyph mapped to a CJK radical code point maps to a unified ideograph instead.
 * The radical-to-ideograph table comes from Unicode compatibility decompositions and, when a font
 * is given, from radicals that share a glyph with an ideograph. writeData passes each chunk
 * through mended, which changes digits in place and never changes the chunk's length.
 */
#include "exchange/ToUnicodeFilter.h"

#include <QFont>
#include <QList>
#include <QRawFont>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr char16_t RadicalsFirst = 0x2E80; // CJK Radicals Supplement, then Kangxi Radicals
constexpr char16_t RadicalsLast = 0x2FDF;

// Rewrites the four-digit code at data[at .. at + 4) in place when it is a radical.
void mendCode(QByteArray& data, qsizetype at, const ToUnicodeFilter::Table& table)
{
    int value = 0;
    bool upper = false;
    for (qsizetype i = at; i < at + 4; ++i) {
        const int v = hexValue(data.at(i));
        if (v < 0)
            return;
        // The replacement keeps the case of the original: a single upper-case hex letter makes all
        // four new digits upper case.
        upper = upper || (data.at(i) >= 'A' && data.at(i) <= 'F');
        value = value * 16 + v;
    }
    const char16_t ideograph = table.value(char16_t(value));
    if (!ideograph)
        return;
    // Padding keeps the replacement to the same four bytes; for example, a code 2F00 becomes 4E00.
    const QByteArray hex = QByteArray::number(int(ideograph), 16).rightJustified(4, '0');
    for (int i = 0; i < 4; ++i)
        data[at + i] = upper ? char(QChar::toUpper(uint(hex.at(i)))) : hex.at(i);
}

// The positions of the "<XXXX>" tokens of one line.
QList<qsizetype> codes(const QByteArray& data, qsizetype from, qsizetype to)
{
    QList<qsizetype> out;
    // Only tokens with exactly four characters between the angle brackets are found, and the
    // closing bracket must lie before the line end; each position returned is that of the first
    // digit.
    for (qsizetype i = from; i + 5 < to; ++i) {
        if (data.at(i) == '<' && data.at(i + 5) == '>')
            out.append(i + 1);
    }
    return out;
}

} // namespace

ToUnicodeFilter::ToUnicodeFilter(QIODevice* target, const Table& table, QObject* parent)
    : QIODevice(parent), m_target(target), m_table(table)
{
}

ToUnicodeFilter::Table ToUnicodeFilter::decompositions()
{
    Table table;
    for (char16_t code = RadicalsFirst; code <= RadicalsLast; ++code) {
        const QChar c(code);
        const QString d = c.decomposition();
        if (c.decompositionTag() == QChar::Compat && d.size() == 1)
            table.insert(code, d.at(0).unicode());
    }
    return table;
}

ToUnicodeFilter::Table ToUnicodeFilter::tableFor(const QFont& font)
{
    Table table = decompositions();
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return table;
    // The first ideograph of the unified block for each glyph.
    QString ideographs;
    for (char16_t code = 0x4E00; code <= 0x9FFF; ++code)
        ideographs.append(QChar(code));
    const QList<quint32> glyphs = raw.glyphIndexesForString(ideographs);
    QHash<quint32, char16_t> byGlyph;
    // When several ideographs share a glyph, the lowest one wins, and glyph 0, the missing-glyph
    // index, is never used.
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        if (glyphs.at(i) != 0 && !byGlyph.contains(glyphs.at(i)))
            byGlyph.insert(glyphs.at(i), ideographs.at(i).unicode());
    }
    QString radicals;
    for (char16_t code = RadicalsFirst; code <= RadicalsLast; ++code)
        radicals.append(QChar(code));
    const QList<quint32> radicalGlyphs = raw.glyphIndexesForString(radicals);
    for (qsizetype i = 0; i < radicalGlyphs.size() && i < radicals.size(); ++i) {
        const auto it = byGlyph.constFind(radicalGlyphs.at(i));
        // A font match overrides the decomposition entry for the same radical.
        if (radicalGlyphs.at(i) != 0 && it != byGlyph.constEnd())
            table.insert(radicals.at(i).unicode(), it.value());
    }
    return table;
}

QByteArray ToUnicodeFilter::mended(const QByteArray& chunk, const Table& table)
{
    // Chunks without a CMap are returned unchanged; the test is made per chunk, so only a write
    // that itself contains begincmap is rewritten.
    if (!chunk.contains("begincmap"))
        return chunk;
    QByteArray data = chunk;
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype end = data.indexOf('\n', pos);
        if (end < 0)
            end = data.size();
        const QList<qsizetype> at = codes(data, pos, end);
        // A line counts as an array line when a '[' appears before its line break.
        const bool array = data.indexOf('[', pos) >= 0 && data.indexOf('[', pos) < end;
        if (array) {
            // <first> <last> [<code> <code> ...]: one code per glyph.
            for (qsizetype i = 2; i < at.size(); ++i)
                mendCode(data, at.at(i), table);
        } else if (at.size() == 3) {
            // <first> <last> <code>: only a range of one glyph is safe to mend.
            if (data.mid(at.at(0), 4) == data.mid(at.at(1), 4))
                mendCode(data, at.at(2), table);
        } else if (at.size() == 2) {
            // bfchar: <glyph> <code>.
            mendCode(data, at.at(1), table);
        }
        pos = end + 1;
    }
    return data;
}

qint64 ToUnicodeFilter::readData(char*, qint64)
{
    return -1;
}

qint64 ToUnicodeFilter::writeData(const char* data, qint64 size)
{
    const QByteArray chunk = QByteArray::fromRawData(data, size);
    if (!chunk.contains("begincmap"))
        return m_target->write(data, size);
    const QByteArray fixed = mended(chunk, m_table);
    const qint64 written = m_target->write(fixed);
    // Since mended keeps the length, a full write of fixed reports the caller's whole size, and a
    // short write reports failure.
    return written == fixed.size() ? size : -1;
}
