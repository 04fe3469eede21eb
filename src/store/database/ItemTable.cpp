/*
 * Single-item reads and writes on cp, each preparing its own statement for every call. Column
 * lists and bound values both come from FieldTable in one order, so each field's place in the SQL
 * matches its place among the values. Writes that name one row go through writeRow, which turns
 * zero changed rows into a RowDeleted error; load does the same for a missing row, and
 * unchangedSince builds on load.
 */
#include "store/database/ItemTable.h"

#include "store/database/Database.h"
#include "store/model/FieldTable.h"

#include <QStringList>

namespace {

// The columns a write sets, from the field table.
QList<const Field*> written(bool withAddDate)
{
    QList<const Field*> out;
    for (const Field& f : FieldTable::fields()) {
        // The id is never written: the engine assigns it on insert and update uses it only in
        // WHERE.
        if (f.kind == Field::Kind::Id)
            continue;
        // Without the add date, update keeps the ad value already stored.
        if (!withAddDate && f.column == QLatin1String("ad"))
            continue;
        out.append(&f);
    }
    return out;
}

QVariant valueOf(const Item& item, const Field& f)
{
    // A field has either a number member or a text member; the number is checked first.
    if (f.number)
        return QVariant(item.*f.number);
    return QVariant(item.*f.text);
}

bool fail(const Statement& s, StoreError* error)
{
    s.storeError().reportTo(error);
    return false;
}

// A single-row write that must find its row.
bool writeRow(Database& db, Statement& s, StoreError* error)
{
    if (!s.exec())
        return fail(s, error);
    // A statement that ran but touched nothing means the id matched no row, for example one
    // removed since it was loaded.
    if (db.changes() == 0) {
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    return true;
}

} // namespace

namespace ItemTable {

bool load(Database& db, qint64 id, Item* out, StoreError* error)
{
    const QList<Field>& fields = FieldTable::fields();
    QStringList columns;
    for (const Field& f : fields)
        columns.append(f.column);
    Statement s(db,
                QStringLiteral("SELECT %1 FROM cp WHERE id=?").arg(columns.join(QLatin1Char(','))));
    s.bind(1, id);
    // No row without an engine error means the id is gone, reported as RowDeleted rather than as a
    // failure.
    if (!s.next()) {
        if (s.storeError().isError())
            return fail(s, error);
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    // Filled in a local Item and copied at the end, so *out is left untouched on every failure
    // above.
    Item item;
    for (int c = 0; c < fields.size(); ++c) {
        const Field& f = fields.at(c);
        if (f.number)
            item.*f.number = s.int64(c);
        else
            item.*f.text = s.text(c);
    }
    *out = item;
    return true;
}

bool insert(Database& db, const Item& item, qint64* newId, StoreError* error)
{
    const QList<const Field*> fields = written(true);
    QStringList columns;
    QVariantList values;
    for (const Field* f : fields) {
        columns.append(f->column);
        values.append(valueOf(item, *f));
    }
    Statement s(db,
                QStringLiteral("INSERT INTO cp (%1) VALUES (%2)")
                    .arg(columns.join(QLatin1Char(',')),
                         QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))));
    s.bindAll(values);
    if (!s.exec())
        return fail(s, error);
    if (newId)
        *newId = db.lastInsertId();
    return true;
}

bool setAttachments(Database& db, qint64 id, const QString& fj, StoreError* error)
{
    Statement s(db, QStringLiteral("UPDATE cp SET fj=? WHERE id=?"));
    s.bindAll({fj, id});
    return writeRow(db, s, error);
}

bool update(Database& db, const Item& item, StoreError* error)
{
    const QList<const Field*> fields = written(false);
    QStringList sets;
    QVariantList values;
    for (const Field* f : fields) {
        sets.append(f->column + QStringLiteral("=?"));
        values.append(valueOf(item, *f));
    }
    // The last value binds WHERE id=?, after one value for each SET placeholder.
    values.append(item.id);
    Statement s(db, QStringLiteral("UPDATE cp SET %1 WHERE id=?").arg(sets.join(QLatin1Char(','))));
    s.bindAll(values);
    return writeRow(db, s, error);
}

bool unchangedSince(Database& db, const Item& original, bool* same, StoreError* error)
{
    Item now;
    if (!load(db, original.id, &now, error))
        return false;
    // fj is copied from the original before comparing, so a change to the attachments alone still
    // counts as unchanged.
    now.fj = original.fj;
    *same = now == original;
    return true;
}

bool remove(Database& db, qint64 id, StoreError* error)
{
    Statement s(db, QStringLiteral("DELETE FROM cp WHERE id=?"));
    s.bind(1, id);
    return writeRow(db, s, error);
}

bool countInCategory(Database& db, qint64 categoryId, qint64* count, StoreError* error)
{
    // A category id is unique over all levels, so any of the three columns counts.
    Statement s(db, QStringLiteral("SELECT COUNT(*) FROM cp WHERE (del=0) AND "
                                   "(f1=?1 OR f2=?1 OR f3=?1)"));
    s.bind(1, categoryId);
    if (!s.next())
        return fail(s, error);
    *count = s.int64(0);
    return true;
}

} // namespace ItemTable
