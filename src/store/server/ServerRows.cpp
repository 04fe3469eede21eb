/*
 * Owns one libpq result through a unique_ptr whose deleter calls PQclear. Every accessor gives
 * zero, empty or null when no result is held, so a ServerRows that was never filled reads as zero
 * rows.
 */
#include "store/server/ServerRows.h"

#include <libpq-fe.h>

void ServerRows::Free::operator()(pg_result* r) const
{
    PQclear(r);
}

ServerRows::ServerRows() = default;
ServerRows::~ServerRows() = default;
ServerRows::ServerRows(ServerRows&&) noexcept = default;
ServerRows& ServerRows::operator=(ServerRows&&) noexcept = default;

void ServerRows::reset(pg_result* result)
{
    m_result.reset(result);
}

int ServerRows::count() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

qint64 ServerRows::changed() const
{
    // PQcmdTuples returns the count as text, empty for commands that change no rows, and an empty
    // string parses to 0.
    return m_result ? QByteArray(PQcmdTuples(m_result.get())).toLongLong() : 0;
}

bool ServerRows::isNull(int row, int column) const
{
    return !m_result || PQgetisnull(m_result.get(), row, column);
}

QString ServerRows::text(int row, int column) const
{
    if (!m_result)
        return {};
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column),
                             PQgetlength(m_result.get(), row, column));
}

qint64 ServerRows::int64(int row, int column) const
{
    if (!m_result)
        return 0;
    // fromRawData parses the value without copying it. The text is read as a decimal number, and a
    // non-numeric value gives 0.
    return QByteArray::fromRawData(PQgetvalue(m_result.get(), row, column),
                                   PQgetlength(m_result.get(), row, column))
        .toLongLong();
}

QByteArray ServerRows::bytes(int row, int column) const
{
    if (!m_result)
        return {};
    return QByteArray(PQgetvalue(m_result.get(), row, column),
                      PQgetlength(m_result.get(), row, column));
}
