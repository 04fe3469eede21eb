/*
 * Runs single-row writes on cp with bound values, plus explicit transaction control. Every write
 * goes through run. update, setAttachments and remove treat zero changed rows as the row being
 * gone and report the Gone message.
 */
#include "store/ItemWrites.h"

#include "store/Database.h"

#include <sqlite3.h>

namespace ItemWrites {

namespace {

// The user-facing message given when an id matches no row.
const QString Gone = QStringLiteral("该藏品记录已不存在（可能已被删除）");

bool run(Database& db, const QString& sql, const QVariantList& binds, QString* error,
         int* changed = nullptr)
{
    Statement st(db, sql);
    if (st.isValid()) {
        st.bindAll(binds);
        if (st.exec()) {
            // Read right after exec, before another statement can change the count.
            if (changed)
                *changed = sqlite3_changes(db.handle());
            return true;
        }
    }
    if (error)
        *error = st.error();
    return false;
}

QVariantList columnValues(const Values& v)
{
    // The order must match the column lists in insert and update, with name first and xx last.
    return {v.name, v.f1, v.f2, v.f3, v.bh, v.sl, v.zt, v.gd, v.pj, v.cz, v.cc, v.zl, v.jz, v.xx};
}

} // namespace

bool begin(Database& db, QString* error)
{
    // IMMEDIATE takes the write lock at once rather than at the first write.
    return run(db, QStringLiteral("BEGIN IMMEDIATE"), {}, error);
}

bool commit(Database& db, QString* error)
{
    if (run(db, QStringLiteral("COMMIT"), {}, error))
        return true;
    // A failed COMMIT can leave the transaction open, so it is rolled back here.
    rollback(db);
    return false;
}

void rollback(Database& db)
{
    // Rolls back only when a transaction is open; a failure of the ROLLBACK itself is not
    // reported.
    if (!sqlite3_get_autocommit(db.handle()))
        run(db, QStringLiteral("ROLLBACK"), {}, nullptr);
}

bool insert(Database& db, const Values& values, const QString& now, qint64* id, QString* error)
{
    QVariantList binds = columnValues(values);
    // now fills both ad and ud.
    binds << now << now;
    if (!run(db,
             QStringLiteral("INSERT INTO cp (name, f1, f2, f3, bh, sl, zt, gd, pj, cz, cc, zl, jz, "
                            "xx, fj, ad, ud, del) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                            "?, '|', ?, ?, 0)"),
             binds, error))
        return false;
    *id = sqlite3_last_insert_rowid(db.handle());
    return true;
}

bool update(Database& db, qint64 id, const Values& values, const QString& now, QString* error)
{
    QVariantList binds = columnValues(values);
    // now fills ud and id fills the WHERE. del=0 also revives a row flagged as deleted.
    binds << now << id;
    int changed = 0;
    if (!run(db,
             QStringLiteral("UPDATE cp SET name=?, f1=?, f2=?, f3=?, bh=?, sl=?, zt=?, gd=?, pj=?, "
                            "cz=?, cc=?, zl=?, jz=?, xx=?, ud=?, del=0 WHERE id=?"),
             binds, error, &changed))
        return false;
    if (changed == 0) {
        if (error)
            *error = Gone;
        return false;
    }
    return true;
}

bool setAttachments(Database& db, qint64 id, const QString& fj, QString* error)
{
    int changed = 0;
    if (!run(db, QStringLiteral("UPDATE cp SET fj=? WHERE id=?"), {fj, id}, error, &changed))
        return false;
    if (changed == 0) {
        if (error)
            *error = Gone;
        return false;
    }
    return true;
}

bool remove(Database& db, qint64 id, QString* error)
{
    int changed = 0;
    // This deletes the row outright rather than setting its del flag.
    if (!run(db, QStringLiteral("DELETE FROM cp WHERE id=?"), {id}, error, &changed))
        return false;
    if (changed == 0) {
        if (error)
            *error = Gone;
        return false;
    }
    return true;
}

} // namespace ItemWrites
