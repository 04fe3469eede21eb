/*
 * Implements the CategoryTable calls over table fl with Database's Statement. Reads go through
 * walk(), which turns rows into Category values, and counts go through count(). Single-row writes
 * go through writeRow(), which reports a write that matched no row as RowDeleted. Values are
 * always bound, never spliced into the SQL. insert() is the one call with two writes: it joins the
 * caller's open transaction, or else opens and commits one of its own.
 */
#include "store/database/CategoryTable.h"

#include "store/database/Database.h"
#include "store/database/Transaction.h"

#include <optional>

namespace {

// Column positions here are the indexes rowOf() reads: id 0, pid 1, fname 2, fis1 3, fis2 4. Each
// query appends its WHERE or ORDER BY after the trailing space.
const QString Columns = QStringLiteral("SELECT id, pid, fname, fis1, fis2 FROM fl ");

bool fail(const Statement& s, StoreError* error)
{
    s.storeError().reportTo(error);
    return false;
}

Category rowOf(const Statement& s)
{
    Category c;
    c.id = s.int64(0);
    c.pid = s.int64(1);
    c.name = s.text(2);
    c.fis1 = s.int64(3);
    c.fis2 = s.int64(4);
    return c;
}

bool walk(Database& db, const QString& sql, const QVariantList& binds, QList<Category>* out,
          StoreError* error)
{
    // The list is cleared before the read and again on error, so a caller never keeps a partial or
    // stale list.
    out->clear();
    Statement s(db, sql);
    s.bindAll(binds);
    while (s.next())
        out->append(rowOf(s));
    if (!s.storeError().isError())
        return true;
    out->clear();
    return fail(s, error);
}

bool count(Database& db, const QString& sql, const QVariantList& binds, qint64* out,
           StoreError* error)
{
    Statement s(db, sql);
    s.bindAll(binds);
    // A COUNT(*) query yields a row even when nothing matches, so no row here means the prepare or
    // the step failed.
    if (!s.next())
        return fail(s, error);
    *out = s.int64(0);
    return true;
}

// A single-row write that must find its row.
bool writeRow(Database& db, Statement& s, StoreError* error)
{
    if (!s.exec())
        return fail(s, error);
    // changes() counts the rows of the latest write on this connection. Zero means no row had that
    // id, for example when renaming a row another program already deleted.
    if (db.changes() == 0) {
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    return true;
}

bool sameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace

namespace CategoryTable {

bool topLevel(Database& db, QList<Category>* out, StoreError* error)
{
    return walk(db, Columns + QStringLiteral("WHERE fis1=0 ORDER BY pid, id"), {}, out, error);
}

bool children(Database& db, qint64 fis1, qint64 fis2, QList<Category>* out, StoreError* error)
{
    return walk(db, Columns + QStringLiteral("WHERE (fis1=?) AND (fis2=?) ORDER BY pid, id"),
                {fis1, fis2}, out, error);
}

bool siblings(Database& db, qint64 fis1, qint64 fis2, QList<Category>* out, StoreError* error)
{
    // Siblings share the parent key that children() selects by, so both queries are the same.
    return children(db, fis1, fis2, out, error);
}

bool all(Database& db, QList<Category>* out, StoreError* error)
{
    return walk(db, Columns + QStringLiteral("ORDER BY id"), {}, out, error);
}

bool insert(Database& db, const QString& name, qint64 fis1, qint64 fis2, qint64* newId,
            StoreError* error)
{
    // The row and its pid go together: without a caller's transaction, one of our own.
    std::optional<Transaction> own;
    if (!db.inTransaction()) {
        own.emplace(db);
        if (!own->isActive()) {
            own->error().reportTo(error);
            return false;
        }
    }
    Statement add(db,
                  QStringLiteral("INSERT INTO fl (pid, fname, fis1, fis2) VALUES (0, ?, ?, ?)"));
    add.bindAll({name, fis1, fis2});
    if (!add.exec())
        return fail(add, error);
    // The row is added with pid 0 and then given its own id, so new id 42 gets pid 42. It then
    // sorts after siblings that have smaller pids.
    const qint64 id = db.lastInsertId();
    Statement pid(db, QStringLiteral("UPDATE fl SET pid=id WHERE id=?"));
    pid.bind(1, id);
    if (!writeRow(db, pid, error))
        return false;
    if (own && !own->commit(error))
        return false;
    if (newId)
        *newId = id;
    return true;
}

bool findSibling(Database& db, const QString& name, qint64 fis1, qint64 fis2, qint64* id,
                 StoreError* error)
{
    // Compared here rather than by the engine, whose NOCASE folds ASCII letters only.
    QList<Category> rows;
    // Rows come newest first, so when several siblings share a name apart from letter case, the
    // match is the one with the highest id.
    if (!walk(db, Columns + QStringLiteral("WHERE (fis1=?) AND (fis2=?) ORDER BY id DESC"),
              {fis1, fis2}, &rows, error))
        return false;
    *id = 0;
    for (const Category& c : rows) {
        if (sameName(c.name, name)) {
            *id = c.id;
            break;
        }
    }
    return true;
}

bool findByNameAndKey(Database& db, const QString& name, qint64 fis1, qint64 fis2, qint64 id,
                      Category* out, StoreError* error)
{
    QList<Category> rows;
    if (!walk(db, Columns + QStringLiteral("WHERE (id=?) AND (fis1=?) AND (fis2=?)"),
              {id, fis1, fis2}, &rows, error))
        return false;
    // No row means the key or the id no longer matches. A different name means the row was renamed
    // since it was shown. Both are reported as RowDeleted.
    if (rows.isEmpty() || !sameName(rows.first().name, name)) {
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    if (out)
        *out = rows.first();
    return true;
}

bool rename(Database& db, qint64 id, const QString& newName, StoreError* error)
{
    Statement s(db, QStringLiteral("UPDATE fl SET fname=? WHERE id=?"));
    s.bindAll({newName, id});
    return writeRow(db, s, error);
}

bool remove(Database& db, qint64 id, StoreError* error)
{
    Statement s(db, QStringLiteral("DELETE FROM fl WHERE id=?"));
    s.bind(1, id);
    return writeRow(db, s, error);
}

bool childCount(Database& db, qint64 id, int level, qint64* out, StoreError* error)
{
    switch (level) {
    case 1:
        // Direct children of a level-1 category are the level-2 rows, which carry fis2 = 0.
        // descendantCount() drops that condition and so also counts level 3.
        return count(db, QStringLiteral("SELECT COUNT(*) FROM fl WHERE (fis1=?) AND (fis2=0)"),
                     {id}, out, error);
    case 2:
        return count(db, QStringLiteral("SELECT COUNT(*) FROM fl WHERE fis2=?"), {id}, out, error);
    default:
        *out = 0;
        return true;
    }
}

bool descendantCount(Database& db, qint64 id, int level, qint64* out, StoreError* error)
{
    switch (level) {
    case 1:
        return count(db, QStringLiteral("SELECT COUNT(*) FROM fl WHERE fis1=?"), {id}, out, error);
    case 2:
        return count(db, QStringLiteral("SELECT COUNT(*) FROM fl WHERE fis2=?"), {id}, out, error);
    default:
        *out = 0;
        return true;
    }
}

bool renumberSiblings(Database& db, qint64 fis1, qint64 fis2, const QList<qint64>& orderedIds,
                      StoreError* error)
{
    Statement s(db, QStringLiteral("UPDATE fl SET pid=? WHERE (id=?) AND (fis1=?) AND (fis2=?)"));
    for (int i = 0; i < orderedIds.size(); ++i) {
        // Reusing one prepared statement needs a reset before each run; this also clears the
        // previous run's error.
        s.reset();
        // pid is position plus one: ids [7, 3, 9] get pids 1, 2, 3. The fis1/fis2 condition makes
        // an id under another parent count as gone.
        s.bindAll({qint64(i) + 1, orderedIds.at(i), fis1, fis2});
        if (!writeRow(db, s, error))
            return false;
    }
    return true;
}

} // namespace CategoryTable
