/*
 * A cursor over the ids an id query returns, filled a slice at a time, whose rows are loaded on
 * demand. query reads the first slice and keeps the id statement for fetchMore. Every navigation
 * and count first calls settle, which completes the id list and applies a pending standOnLast.
 * value caches the current row's columns and reloads them when the position moves to another id.
 * Read failures are kept in m_error.
 */
#include "store/RecordSet.h"

#include "store/Database.h"
#include "store/ItemTable.h"
#include "store/StoreLog.h"

#include <sqlite3.h>

std::unique_ptr<RecordSet> RecordSet::query(Database& db, const QString& table,
                                            const QString& idSql, const QVariantList& binds,
                                            QString* error, int firstSlice)
{
    // Runs the StoreError overload and turns its error into text.
    StoreError why;
    auto rs = query(db, table, idSql, binds, &why, firstSlice);
    if (!rs)
        why.reportTo(error);
    return rs;
}

std::unique_ptr<RecordSet> RecordSet::query(Database& db, const QString& table,
                                            const QString& idSql, const QVariantList& binds,
                                            StoreError* error, int firstSlice)
{
    auto rs = std::make_unique<RecordSet>(db, table, QVector<qint64>());
    rs->m_fill = std::make_unique<Statement>(db, idSql);
    rs->m_fill->bindAll(binds);
    if (!rs->m_fill->isValid()) {
        rs->m_fill->storeError().reportTo(error);
        return nullptr;
    }
    // Only the first slice is read now; the rest waits in m_fill.
    rs->fetchMore(firstSlice);
    if (rs->m_error.isError()) {
        rs->m_error.reportTo(error);
        return nullptr;
    }
    // When the first slice already ended the id query, the set is placed on its first id.
    if (rs->isComplete())
        rs->moveFirst();
    return rs;
}

RecordSet::RecordSet(Database& db, const QString& table, QVector<qint64> ids)
    : m_db(db), m_table(table), m_ids(std::move(ids))
{
    m_pos = m_ids.isEmpty() ? -1 : 0;
}

RecordSet::~RecordSet() = default;

bool RecordSet::fetchMore(int maxRows, QString* error)
{
    if (!m_fill)
        return true;
    int n = 0;
    // Returns true once the id query is used up or stopped, and false when maxRows ids were read
    // and more may follow. All reads without limit.
    while (maxRows == All || n < maxRows) {
        if (!m_fill->next()) {
            const StoreError why = m_fill->storeError();
            // The statement is dropped on error too, so later calls return at once.
            m_fill.reset();
            if (why.isError()) {
                // The set ends where the read stopped.
                m_error = why;
                qCWarning(lcStore) << "reading a result set stopped after" << m_ids.size()
                                   << "rows:" << why.text();
                why.reportTo(error);
            }
            return true;
        }
        m_ids.append(m_fill->int64(0));
        ++n;
    }
    return false;
}

void RecordSet::standOnLast(qint64 id)
{
    // The position moves to the last id only at the next settle. Until then, currentId answers
    // with this id without reading any ids.
    m_lastPending = true;
    m_lastId = id;
}

void RecordSet::settle()
{
    // A read failure ends the set where it stands.
    complete();
    if (m_lastPending) {
        m_lastPending = false;
        m_pos = m_ids.isEmpty() ? -1 : int(m_ids.size()) - 1;
    }
}

int RecordSet::recordCount()
{
    settle();
    return int(m_ids.size());
}

int RecordSet::position()
{
    settle();
    return m_pos;
}

void RecordSet::moveFirst()
{
    settle();
    m_pos = m_ids.isEmpty() ? -1 : 0;
}

void RecordSet::moveLast()
{
    settle();
    m_pos = m_ids.isEmpty() ? -1 : int(m_ids.size()) - 1;
}

void RecordSet::moveNext()
{
    settle();
    // Stops one past the end, at the eof position; movePrevious likewise stops at -1.
    if (m_pos < m_ids.size())
        ++m_pos;
}

void RecordSet::movePrevious()
{
    settle();
    if (m_pos >= 0)
        --m_pos;
}

void RecordSet::move(qint64 rows)
{
    settle();
    const qint64 target = qint64(m_pos) + rows;
    // The result is clamped: from position 2, rows -5 gives -1, and any target past the end gives
    // the size.
    if (target < 0)
        m_pos = -1;
    else if (target >= m_ids.size())
        m_pos = int(m_ids.size());
    else
        m_pos = int(target);
}

qint64 RecordSet::currentId() const
{
    if (m_lastPending)
        return m_lastId;
    // Returns 0 when there is no current record.
    if (bof() || eof())
        return 0;
    return m_ids.at(m_pos);
}

QVector<qint64> RecordSet::allIds()
{
    complete();
    return m_ids;
}

bool RecordSet::fail(const StoreError& error, QString* out)
{
    m_error = error;
    error.reportTo(out);
    return false;
}

QVariant RecordSet::value(const QString& column, QString* error)
{
    if (bof() || eof()) {
        fail(StoreError::fromCode(SQLITE_MISUSE, QStringLiteral("no current record")), error);
        return {};
    }
    const qint64 id = currentId();
    // The row is read only when the current id differs from the one last loaded.
    if (m_loadedId != id && !load()) {
        m_error.reportTo(error);
        return {};
    }
    // Columns are stored lower-cased, so the lookup ignores case.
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
    if (bof() || eof()) {
        m_error = StoreError::fromCode(SQLITE_MISUSE, QStringLiteral("no current record"));
        m_error.reportTo(error);
        return false;
    }
    StoreError why;
    // Reads through ItemTable, not through the cached row.
    if (ItemTable::load(m_db, currentId(), out, &why))
        return true;
    m_error = why;
    why.reportTo(error);
    return false;
}

bool RecordSet::load()
{
    if (!m_rowQuery) {
        // The table name is one of the program's own, never typed text.
        m_rowQuery = std::make_unique<Statement>(
            m_db, QStringLiteral("SELECT * FROM %1 WHERE id=?").arg(m_table));
    }
    const qint64 id = currentId();
    m_rowQuery->reset();
    m_rowQuery->bind(1, id);
    m_row.clear();
    // Cleared first, so a failed load leaves no row counted as loaded and the next value() tries
    // again.
    m_loadedId = -1;
    if (!m_rowQuery->next()) {
        // No row and no engine error means the id's row was deleted after the ids were read.
        m_error = m_rowQuery->storeError().isError() ? m_rowQuery->storeError()
                                                     : StoreError::rowDeleted();
        return false;
    }
    for (int c = 0; c < m_rowQuery->columnCount(); ++c)
        m_row.insert(m_rowQuery->columnName(c).toLower(), m_rowQuery->value(c));
    // Reset after reading, so the statement holds nothing between loads.
    m_rowQuery->reset();
    m_loadedId = id;
    return true;
}
