/*
 * Keeps up to four prepared statements (insert, update, find by number, attachments), each made on
 * first use and reset before every later run; statement() is the only way to them. Insert and
 * update build their column lists from FieldTable, skipping the id field, and make their SQL once
 * per process in function-local statics shared by every ItemBatch. Failures are copied into the
 * caller's StoreError.
 */
#include "store/database/ItemBatch.h"

#include "store/database/Database.h"
#include "store/model/FieldTable.h"

#include <QStringList>

namespace {

// The columns an insert (with ad) or an update (without) sets.
QList<const Field*> written(bool withAddDate)
{
    QList<const Field*> out;
    for (const Field& f : FieldTable::fields()) {
        // The id is left to the engine; an update also leaves the column ad as it is.
        if (f.kind == Field::Kind::Id || (!withAddDate && f.column == QLatin1String("ad")))
            continue;
        out.append(&f);
    }
    return out;
}

void bindItem(Statement& s, const Item& item, const QList<const Field*>& fields)
{
    // Parameters are numbered from 1 in the order of fields, the same order the SQL names its
    // columns, so both must come from one written() list.
    int i = 1;
    for (const Field* f : fields) {
        if (f->number)
            s.bind(i++, QVariant(item.*f->number));
        else
            s.bind(i++, QVariant(item.*f->text));
    }
}

bool fail(const Statement& s, StoreError* error)
{
    s.storeError().reportTo(error);
    return false;
}

} // namespace

ItemBatch::ItemBatch(Database& db) : m_db(db) {}

ItemBatch::~ItemBatch() = default;

// The sql text is read only when the slot is empty, so each slot must always be called with the
// same statement; a reused one is reset so the previous run's state does not carry over.
Statement& ItemBatch::statement(std::unique_ptr<Statement>& slot, const QString& sql)
{
    if (!slot)
        slot = std::make_unique<Statement>(m_db, sql);
    else
        slot->reset();
    return *slot;
}

bool ItemBatch::insert(const Item& item, qint64* newId, StoreError* error)
{
    // Built once on the first insert and kept for the life of the process.
    static const QList<const Field*> fields = written(true);
    static const QString sql = [] {
        QStringList columns;
        for (const Field* f : fields)
            columns.append(f->column);
        return QStringLiteral("INSERT INTO cp (%1) VALUES (%2)")
            .arg(columns.join(QLatin1Char(',')),
                 QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    }();
    Statement& s = statement(m_insert, sql);
    bindItem(s, item, fields);
    if (!s.exec())
        return fail(s, error);
    if (newId)
        *newId = m_db.lastInsertId();
    return true;
}

bool ItemBatch::update(const Item& item, StoreError* error)
{
    static const QList<const Field*> fields = written(false);
    static const QString sql = [] {
        QStringList sets;
        for (const Field* f : fields)
            sets.append(f->column + QStringLiteral("=?"));
        return QStringLiteral("UPDATE cp SET %1 WHERE id=?").arg(sets.join(QLatin1Char(',')));
    }();
    Statement& s = statement(m_update, sql);
    bindItem(s, item, fields);
    // The id binds the single placeholder in WHERE id=?, which comes after all the SET
    // placeholders.
    s.bind(int(fields.size()) + 1, item.id);
    if (!s.exec())
        return fail(s, error);
    // Zero changed rows after a successful run means no row had this id.
    if (m_db.changes() == 0) {
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    return true;
}

bool ItemBatch::findByNumber(const QString& bh, qint64* id, StoreError* error)
{
    *id = 0;
    // An empty number never matches, so no query runs and *id stays 0.
    if (bh.isEmpty())
        return true;
    // Worded as the partial index cp_bh is, so that the engine uses it.
    Statement& s = statement(m_find, QStringLiteral("SELECT id FROM cp WHERE bh=? AND del=0 AND "
                                                    "bh<>'' ORDER BY id LIMIT 1"));
    s.bind(1, bh);
    // When several rows in use share a number, the lowest id wins; no match leaves *id at 0 and
    // still returns true.
    if (s.next())
        *id = s.int64(0);
    else if (s.storeError().isError())
        return fail(s, error);
    return true;
}

// Unlike update, zero changed rows is not treated as a failure here.
bool ItemBatch::setAttachments(qint64 id, const QString& fj, StoreError* error)
{
    Statement& s = statement(m_attachments, QStringLiteral("UPDATE cp SET fj=? WHERE id=?"));
    s.bindAll({fj, id});
    if (!s.exec())
        return fail(s, error);
    return true;
}

bool ItemBatch::lastId(qint64* id, StoreError* error)
{
    // Not cached in a slot: each call prepares its own statement; coalesce gives 0 for an empty
    // table.
    Statement s(m_db, QStringLiteral("SELECT coalesce(max(id), 0) FROM cp"));
    if (!s.next())
        return fail(s, error);
    *id = s.int64(0);
    return true;
}
