/*
 * Turns rows of fields into CSV text. writeRow joins the fields with commas, quotes those that
 * need it and ends the row with CR LF. put then encodes the line as UTF-8 into one byte buffer,
 * and flush empties that buffer into the device once it reaches 1 MiB. The buffer and the line
 * string are kept between rows so their storage is reused. Bytes still buffered reach the device
 * only through a call to flush.
 */
#include "files/CsvWriter.h"

#include <QIODevice>

namespace {

// A flush happens once the buffer holds 1 << 20 bytes. The constructor reserves twice that, so a
// row appended past the mark usually fits without growing the buffer.
constexpr qsizetype FlushAt = 1 << 20;

bool needsQuotes(const QString& field)
{
    for (const QChar c : field) {
        const char16_t u = c.unicode();
        // Only these four characters force quotes; a field with leading spaces, or an empty one,
        // is written bare.
        if (u == u',' || u == u'"' || u == u'\n' || u == u'\r')
            return true;
    }
    return false;
}

} // namespace

CsvWriter::CsvWriter(QIODevice* out) : m_out(out)
{
    m_buffer.reserve(FlushAt * 2);
}

QString CsvWriter::quoted(const QString& field)
{
    if (!needsQuotes(field))
        return field;
    QString out;
    out.reserve(field.size() + 8);
    out += QLatin1Char('"');
    // Each quote is doubled inside the surrounding quotes: a"b becomes "a""b".
    for (const QChar c : field) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

void CsvWriter::writeBom()
{
    m_buffer.append("\xEF\xBB\xBF");
}

void CsvWriter::writeRow(const QStringList& fields)
{
    // resize(0) keeps m_line's capacity, so a row of similar length allocates nothing.
    m_line.resize(0);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            m_line += QLatin1Char(',');
        const QString& field = fields.at(i);
        if (needsQuotes(field))
            m_line += quoted(field);
        else
            m_line += field;
    }
    m_line += QLatin1String("\r\n");
    put(m_line);
}

void CsvWriter::put(QStringView text)
{
    // Encoded straight into the buffer: no allocation per row.
    const qsizetype at = m_buffer.size();
    // The buffer is grown by the encoder's worst-case size for this text and encoded from the old
    // end, then cut back to the end pointer the encoder returns.
    m_buffer.resize(at + m_utf8.requiredSpace(text.size()));
    char* end = m_utf8.appendToBuffer(m_buffer.data() + at, text);
    m_buffer.resize(end - m_buffer.constData());
    if (m_buffer.size() >= FlushAt)
        flush();
}

bool CsvWriter::flush()
{
    // A short write is tried again, so that a full disk leaves its reason
    // in the device's error text.
    qsizetype done = 0;
    // Once m_ok is false nothing more is written, but the buffer is still emptied, so later rows
    // are dropped rather than piling up.
    while (m_ok && done < m_buffer.size()) {
        const qint64 n = m_out->write(m_buffer.constData() + done, m_buffer.size() - done);
        if (n <= 0)
            m_ok = false;
        else
            done += n;
    }
    m_buffer.resize(0);
    return m_ok;
}
