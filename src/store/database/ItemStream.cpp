/*
 * Walks items either through one id-ordered SELECT over cp or through a single "WHERE id=?"
 * statement that is reset and rebound for each id in turn. Both select every FieldTable field in
 * table order, and read() relies on that order to map column c to field c. After the first
 * failure, kept in m_error, next() returns false for good; the totals functions are separate
 * one-shot queries.
 */
#include "store/database/ItemStream.h"

#include "store/database/Database.h"
#include "store/model/FieldTable.h"

#include <QStringList>

namespace {

QString columnList()
{
    QStringList columns;
    for (const Field& f : FieldTable::fields())
        columns.append(f.column);
    return columns.join(QLatin1Char(','));
}

} // namespace

ItemStream::~ItemStream() = default;

std::unique_ptr<ItemStream> ItemStream::whole(Database& db, StoreError* error, Rows rows)
{
    std::unique_ptr<ItemStream> stream(new ItemStream);
    // Rows::All drops the filter, so rows whose del is not 0 are read too.
    const QString where = rows == Rows::InUse ? QStringLiteral(" WHERE del=0") : QString();
    stream->m_statement = std::make_unique<Statement>(
        db, QStringLiteral("SELECT %1 FROM cp%2 ORDER BY id").arg(columnList(), where));
    // A statement that could not be prepared makes the factory return null, with the engine's
    // error reported.
    if (!stream->m_statement->isValid()) {
        stream->m_statement->storeError().reportTo(error);
        return nullptr;
    }
    return stream;
}

std::unique_ptr<ItemStream> ItemStream::byIds(Database& db, QVector<qint64> ids, StoreError* error)
{
    std::unique_ptr<ItemStream> stream(new ItemStream);
    stream->m_byIds = true;
    stream->m_ids = std::move(ids);
    stream->m_statement = std::make_unique<Statement>(
        db, QStringLiteral("SELECT %1 FROM cp WHERE id=?").arg(columnList()));
    if (!stream->m_statement->isValid()) {
        stream->m_statement->storeError().reportTo(error);
        return nullptr;
    }
    return stream;
}

void ItemStream::read(Item* out) const
{
    const QList<Field>& fields = FieldTable::fields();
    for (int c = 0; c < fields.size(); ++c) {
        const Field& f = fields.at(c);
        if (f.number)
            out->*f.number = m_statement->int64(c);
        else
            out->*f.text = m_statement->text(c);
    }
}

bool ItemStream::next(Item* out)
{
    // Once a failure is recorded, every later call returns false at once, so error() keeps the
    // first failure.
    if (m_error.isError())
        return false;
    if (!m_byIds) {
        if (m_statement->next()) {
            read(out);
            return true;
        }
        // Copied at the end as well as on a failure; at a normal end the statement holds no error,
        // which is how error() tells the two apart.
        m_error = m_statement->storeError();
        return false;
    }
    while (m_next < m_ids.size()) {
        m_statement->reset();
        m_statement->bind(1, m_ids.at(m_next++));
        if (m_statement->next()) {
            read(out);
            return true;
        }
        if (m_statement->storeError().isError()) {
            m_error = m_statement->storeError();
            return false;
        }
        // An id with no row is counted in skipped and the loop tries the next id, so one call may
        // pass over several missing ids.
        ++m_skipped;
    }
    return false;
}

bool ItemStream::totals(Database& db, qint64* count, qint64* quantity, StoreError* error)
{
    Statement s(db, QStringLiteral("SELECT COUNT(*), COALESCE(SUM(sl), 0) FROM cp WHERE del=0"));
    if (!s.next()) {
        s.storeError().reportTo(error);
        return false;
    }
    *count = s.int64(0);
    *quantity = s.int64(1);
    return true;
}

bool ItemStream::totals(Database& db, const QVector<qint64>& ids, qint64* count, qint64* quantity,
                        StoreError* error)
{
    // One statement is reset and rebound per id; an id with no row adds nothing to either count or
    // sum, and an engine failure stops at once without writing the outputs.
    Statement s(db, QStringLiteral("SELECT sl FROM cp WHERE id=?"));
    qint64 n = 0;
    qint64 sum = 0;
    for (const qint64 id : ids) {
        s.reset();
        s.bind(1, id);
        if (s.next()) {
            ++n;
            sum += s.int64(0);
        } else if (s.storeError().isError()) {
            s.storeError().reportTo(error);
            return false;
        }
    }
    *count = n;
    *quantity = sum;
    return true;
}
