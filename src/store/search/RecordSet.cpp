/*
 * Keeps a query result as ordered ids and reads a row's columns only on demand. open runs the id
 * query up to a limit; a larger result with a count query becomes paged, keeping its count and a
 * window of ids. Every move sets m_pos and then calls placeWindow, which re-reads the window with
 * LIMIT and OFFSET only when the position leaves it. Column values come from a reused SELECT by
 * id, cached until the current id changes. Failures are kept in m_error and reported through the
 * caller's error pointer.
 */
#include "store/search/RecordSet.h"

#include "store/database/Database.h"
#include "store/database/ItemTable.h"
#include "store/model/StoreLog.h"

#include <sqlite3.h>

#include <algorithm>

std::unique_ptr<RecordSet> RecordSet::query(Database& db, const QString& table,
                                            const QString& idSql, const QVariantList& binds,
                                            QString* error)
{
    StoreError why;
    // Delegates to the StoreError overload and converts the error to text only on failure.
    auto rs = query(db, table, idSql, binds, &why);
    if (!rs)
        why.reportTo(error);
    return rs;
}

std::unique_ptr<RecordSet> RecordSet::query(Database& db, const QString& table,
                                            const QString& idSql, const QVariantList& binds,
                                            StoreError* error)
{
    Source source;
    source.idSql = idSql;
    source.binds = binds;
    return open(db, table, source, All, error);
}

std::unique_ptr<RecordSet> RecordSet::open(Database& db, const QString& table, const Source& source,
                                           int listLimit, StoreError* error)
{
    auto rs = std::make_unique<RecordSet>(db, table, QVector<qint64>());
    rs->m_source = source;
    // One id more than the limit tells whether the set goes on.
    const qint64 limit = listLimit == All ? -1 : qint64(listLimit) + 1;
    if (!rs->readIds(source.idSql, source.binds, limit, &rs->m_ids)) {
        rs->m_error.reportTo(error);
        return nullptr;
    }
    rs->m_count = rs->m_ids.size();
    if (listLimit != All && rs->m_ids.size() > listLimit && !source.countSql.isEmpty()) {
        // A large result: counted, and held as the window of its first rows.
        if (source.count >= 0) {
            rs->m_paged = true;
            rs->m_ids.resize(listLimit);
            // The count is never below the number of ids held, so a stale known count cannot hide
            // rows already read.
            rs->m_count = std::max<qint64>(source.count, rs->m_ids.size());
            rs->moveFirst();
            return rs;
        }
        Statement count(db, source.countSql);
        count.bindAll(source.binds);
        // A count query that yields no row fails the open, with the statement's error or a generic
        // one.
        if (!count.next()) {
            (count.storeError().isError()
                 ? count.storeError()
                 : StoreError::fromCode(SQLITE_ERROR, QStringLiteral("no count")))
                .reportTo(error);
            return nullptr;
        }
        rs->m_paged = true;
        rs->m_ids.resize(listLimit);
        rs->m_count = std::max<qint64>(count.int64(0), rs->m_ids.size());
    }
    rs->moveFirst();
    return rs;
}

RecordSet::RecordSet(Database& db, const QString& table, QVector<qint64> ids)
    : m_db(db), m_table(table), m_count(ids.size()), m_ids(std::move(ids))
{
    m_pos = m_ids.isEmpty() ? -1 : 0;
}

RecordSet::~RecordSet() = default;

bool RecordSet::readIds(const QString& sql, const QVariantList& binds, qint64 limit,
                        QVector<qint64>* out)
{
    Statement s(m_db, sql);
    s.bindAll(binds);
    out->clear();
    // A negative limit reads everything. The limit is tested before next(), so no row past it is
    // stepped.
    while ((limit < 0 || out->size() < limit) && s.next())
        out->append(s.int64(0));
    if (s.storeError().isError()) {
        m_error = s.storeError();
        // An interrupted read fails quietly, without a log line.
        if (!m_error.isInterrupted())
            qCWarning(lcStore) << "reading the ids of a result failed:" << m_error.text();
        return false;
    }
    return true;
}

void RecordSet::placeWindow()
{
    m_windowFailed = false;
    // Unpaged sets hold every id with m_windowStart 0, and a position on a mark needs no window.
    if (!m_paged || m_pos < 0 || m_pos >= m_count)
        return;
    if (m_pos >= m_windowStart && m_pos < m_windowStart + m_ids.size())
        return;
    // The rows around the current one, read from the nearer end of the order.
    const qint64 size = std::min<qint64>(WindowSize, m_count);
    // Centres the window on the position, then pulls it back so it does not run past the end.
    // Example: count 10000, position 9900, size 2000 gives start 8900, clamped to 8000, so fromEnd
    // is 0 and the reverse query is used.
    qint64 start = std::max<qint64>(0, m_pos - size / 2);
    start = std::min(start, m_count - size);
    const qint64 fromEnd = m_count - (start + size);
    QVector<qint64> ids;
    bool ok;
    // A large OFFSET makes the engine step over that many rows, so the query reads from the nearer
    // end.
    if (start <= fromEnd || m_source.reverseSql.isEmpty()) {
        ok = readIds(m_source.idSql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(size).arg(start),
                     m_source.binds, -1, &ids);
    } else {
        ok = readIds(m_source.reverseSql +
                         QStringLiteral(" LIMIT %1 OFFSET %2").arg(size).arg(fromEnd),
                     m_source.binds, -1, &ids);
        // The reverse order is flipped so the window lies in forward order.
        std::reverse(ids.begin(), ids.end());
        // Fewer rows than counted: the table changed; the window ends at the end.
        start = m_count - fromEnd - ids.size();
    }
    // A window that misses the position is reported as a deleted row; a failed read keeps
    // readIds's error. While m_windowFailed is set, currentId gives 0.
    if (!ok || m_pos < start || m_pos >= start + ids.size()) {
        if (ok)
            m_error = StoreError::rowDeleted();
        m_windowFailed = true;
        return;
    }
    m_ids = ids;
    m_windowStart = start;
}

void RecordSet::moveFirst()
{
    m_pos = m_count == 0 ? -1 : 0;
    placeWindow();
}

void RecordSet::moveLast()
{
    m_pos = m_count == 0 ? -1 : m_count - 1;
    placeWindow();
}

void RecordSet::moveNext()
{
    // Stops on the eof mark, m_count, so repeated calls stay there.
    if (m_pos < m_count)
        ++m_pos;
    placeWindow();
}

void RecordSet::movePrevious()
{
    // Stops on the bof mark, -1.
    if (m_pos >= 0)
        --m_pos;
    placeWindow();
}

void RecordSet::move(qint64 rows)
{
    // Targets past either end land on that end's mark, -1 or m_count.
    const qint64 target = m_pos + rows;
    if (target < 0)
        m_pos = -1;
    else if (target >= m_count)
        m_pos = m_count;
    else
        m_pos = target;
    placeWindow();
}

bool RecordSet::moveToId(qint64 id, qint64 near)
{
    const qint64 before = m_pos;
    if (m_paged) {
        // Searches only the window around near, clamped into range, so an id outside it is not
        // found. An unpaged set searches every id.
        m_pos = std::clamp<qint64>(near, 0, std::max<qint64>(0, m_count - 1));
        placeWindow();
    }
    const qint64 at = m_windowFailed ? -1 : m_ids.indexOf(id);
    // Restores the old position and re-reads its window, since the attempt may have replaced it.
    if (at < 0) {
        m_pos = before;
        placeWindow();
        return false;
    }
    m_pos = m_windowStart + at;
    return true;
}

qint64 RecordSet::currentId() const
{
    if (bof() || eof() || m_windowFailed)
        return 0;
    const qint64 at = m_pos - m_windowStart;
    // Guards against a window that does not cover m_pos.
    if (at < 0 || at >= m_ids.size())
        return 0;
    return m_ids.at(at);
}

QVector<qint64> RecordSet::allIds(StoreError* error)
{
    // An unpaged set returns the ids it holds.
    if (!m_paged)
        return m_ids;
    QVector<qint64> all;
    // Re-runs the full id query. On failure the ids read before the error are returned and the
    // error is reported.
    if (!readIds(m_source.idSql, m_source.binds, -1, &all))
        m_error.reportTo(error);
    return all;
}

bool RecordSet::fail(const StoreError& error, QString* out)
{
    m_error = error;
    error.reportTo(out);
    return false;
}

bool RecordSet::checkCurrent(StoreError* error)
{
    if (bof() || eof()) {
        // Reading on a mark is a caller error, so it is reported as misuse.
        m_error = StoreError::fromCode(SQLITE_MISUSE, QStringLiteral("no current record"));
        m_error.reportTo(error);
        return false;
    }
    if (m_windowFailed) {
        // m_error holds why the window could not be read.
        m_error.reportTo(error);
        return false;
    }
    return true;
}

QVariant RecordSet::value(const QString& column, QString* error)
{
    StoreError why;
    if (!checkCurrent(&why)) {
        why.reportTo(error);
        return {};
    }
    const qint64 id = currentId();
    // Loads only when the current id differs from the cached one, so reading several columns of
    // one row costs a single query.
    if (m_loadedId != id && !load()) {
        m_error.reportTo(error);
        return {};
    }
    // Matching is case-insensitive because both the stored names and the request are lowercased.
    const auto it = m_row.constFind(column.toLower());
    if (it == m_row.constEnd()) {
        fail(StoreError::fromCode(SQLITE_ERROR, QStringLiteral("no such column: %1").arg(column)),
             error);
        return {};
    }
    return it.value();
}

bool RecordSet::readItem(Item* out, StoreError* error)
{
    if (!checkCurrent(error))
        return false;
    StoreError why;
    if (ItemTable::load(m_db, currentId(), out, &why))
        return true;
    m_error = why;
    why.reportTo(error);
    return false;
}

bool RecordSet::load()
{
    // Prepared once and reused for every row; it is reset before each bind.
    if (!m_rowQuery) {
        // The table name is one of the program's own, never typed text.
        m_rowQuery = std::make_unique<Statement>(
            m_db, QStringLiteral("SELECT * FROM %1 WHERE id=?").arg(m_table));
    }
    const qint64 id = currentId();
    m_rowQuery->reset();
    m_rowQuery->bind(1, id);
    m_row.clear();
    // The cache is cleared before stepping, so a failed load never leaves an old row under a stale
    // id.
    m_loadedId = -1;
    // No row for the id means the row was deleted after the ids were read, unless the statement
    // itself failed.
    if (!m_rowQuery->next()) {
        m_error = m_rowQuery->storeError().isError() ? m_rowQuery->storeError()
                                                     : StoreError::rowDeleted();
        return false;
    }
    for (int c = 0; c < m_rowQuery->columnCount(); ++c)
        m_row.insert(m_rowQuery->columnName(c).toLower(), m_rowQuery->value(c));
    // Reset after reading so that the statement does not stay active between loads.
    m_rowQuery->reset();
    m_loadedId = id;
    return true;
}
