/*
 * Turns rows into CSV bytes. A field is quoted only when it holds a comma, quote, CR or LF, and
 * each line ends in CRLF and is encoded as UTF-8. Bytes collect in m_buffer and reach the device
 * once it holds 1 MiB, or on flush.
 */
#include "exchange/CsvWriter.h"

#include <QIODevice>

namespace {

constexpr qsizetype FlushAt = 1 << 20;

bool needsQuotes(const QString& field)
{
    for (const QChar c : field) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\n' || u == u'\r')
            return true;
    }
    return false;
}

} // namespace

QString CsvWriter::quoted(const QString& field)
{
    if (!needsQuotes(field))
        return field;
    QString out;
    out.reserve(field.size() + 8);
    out += QLatin1Char('"');
    for (const QChar c : field) {
        // Quotes inside a field are doubled, so a"b becomes "a""b".
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

void CsvWriter::writeBom()
{
    put(QByteArrayLiteral("\xEF\xBB\xBF"));
}

void CsvWriter::writeRow(const QStringList& fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += quoted(fields.at(i));
    }
    line += QLatin1String("\r\n");
    put(line.toUtf8());
}

void CsvWriter::put(const QByteArray& bytes)
{
    m_buffer += bytes;
    if (m_buffer.size() >= FlushAt)
        flush();
}

bool CsvWriter::flush()
{
    // After a failed or short write, m_ok stays false. Later buffers are dropped but still
    // cleared, so memory stays bounded and flush keeps returning false.
    if (!m_buffer.isEmpty() && m_ok) {
        if (m_out->write(m_buffer) != m_buffer.size())
            m_ok = false;
    }
    m_buffer.clear();
    return m_ok;
}
