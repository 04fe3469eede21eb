/*
 * Statements on the category table fl and the item table cp, plus WriteScope, a transaction opened
 * with BEGIN IMMEDIATE and rolled back when destroyed uncommitted. By the queries, a level-2 row
 * names its level-1 parent in fis1 with fis2 zero, and a level-3 row names its level-2 parent in
 * fis2. pid orders siblings: siblingIds sorts by it and setPids rewrites it. run and scalar turn a
 * statement's failure into false and an optional error text.
 */
#include "store/CategoryEdits.h"

#include "store/Database.h"

#include <sqlite3.h>

namespace {

bool run(Database& db, const QString& sql, const QVariantList& binds, QString* error)
{
    Statement s(db, sql);
    s.bindAll(binds);
    if (s.isValid() && s.exec())
        return true;
    if (error)
        *error = s.error();
    return false;
}

bool scalar(Database& db, const QString& sql, const QVariantList& binds, qint64* out,
            QString* error)
{
    Statement s(db, sql);
    s.bindAll(binds);
    *out = s.next() ? s.int64(0) : 0;
    if (s.isValid() && s.error().isEmpty())
        return true;
    if (error)
        *error = s.error();
    return false;
}

} // namespace

namespace CategoryEdits {

WriteScope::WriteScope(Database& db) : m_db(db)
{
    // Taken up front, so no other program writes between our check and our write.
    m_open = run(m_db, QStringLiteral("BEGIN IMMEDIATE"), {}, &m_error);
}

WriteScope::~WriteScope()
{
    if (m_open)
        run(m_db, QStringLiteral("ROLLBACK"), {}, nullptr);
}

bool WriteScope::commit(QString* error)
{
    if (!m_open) {
        if (error)
            *error = m_error;
        return false;
    }
    // A failed COMMIT leaves m_open true, so the destructor still rolls back.
    if (!run(m_db, QStringLiteral("COMMIT"), {}, error))
        return false;
    m_open = false;
    return true;
}

bool siblingNamed(Database& db, const QString& name, qint64 fis1, qint64 fis2, bool* found,
                  QString* error)
{
    qint64 n = 0;
    // NOCASE folds ASCII letters only: "Vase" matches "vase", but other letters must match
    // exactly.
    const bool ok = scalar(db,
                           QStringLiteral("SELECT COUNT(*) FROM fl WHERE fname=? COLLATE NOCASE "
                                          "AND fis1=? AND fis2=?"),
                           {name, fis1, fis2}, &n, error);
    *found = n > 0;
    return ok;
}

bool exists(Database& db, qint64 id, qint64 fis1, qint64 fis2, bool* found, QString* error)
{
    qint64 n = 0;
    const bool ok =
        scalar(db, QStringLiteral("SELECT COUNT(*) FROM fl WHERE id=? AND fis1=? AND fis2=?"),
               {id, fis1, fis2}, &n, error);
    *found = n > 0;
    return ok;
}

bool insert(Database& db, const QString& name, qint64 fis1, qint64 fis2, qint64* newId,
            QString* error)
{
    if (!run(db, QStringLiteral("INSERT INTO fl (pid, fname, fis1, fis2) VALUES (0, ?, ?, ?)"),
             {name, fis1, fis2}, error))
        return false;
    *newId = sqlite3_last_insert_rowid(db.handle());
    // Setting pid to its own id sorts the new category among its siblings by that id.
    return run(db, QStringLiteral("UPDATE fl SET pid=id WHERE id=?"), {*newId}, error);
}

bool findByKey(Database& db, const QString& name, qint64 fis1, qint64 fis2, qint64 id, bool* found,
               QString* error)
{
    qint64 n = 0;
    const bool ok = scalar(db,
                           QStringLiteral("SELECT COUNT(*) FROM fl WHERE fname=? COLLATE NOCASE "
                                          "AND fis1=? AND fis2=? AND id=?"),
                           {name, fis1, fis2, id}, &n, error);
    *found = n > 0;
    return ok;
}

bool rename(Database& db, qint64 id, const QString& name, QString* error)
{
    return run(db, QStringLiteral("UPDATE fl SET fname=? WHERE id=?"), {name, id}, error);
}

bool remove(Database& db, qint64 id, QString* error)
{
    return run(db, QStringLiteral("DELETE FROM fl WHERE id=?"), {id}, error);
}

bool childCount(Database& db, qint64 id, int level, qint64* count, QString* error)
{
    *count = 0;
    // Level 1 counts only direct children (fis2 zero); any level other than 1 or 2 gives 0 and
    // true.
    if (level == 1)
        return scalar(db, QStringLiteral("SELECT COUNT(*) FROM fl WHERE fis1=? AND fis2=0"), {id},
                      count, error);
    if (level == 2)
        return scalar(db, QStringLiteral("SELECT COUNT(*) FROM fl WHERE fis2=?"), {id}, count,
                      error);
    return true;
}

bool descendantCount(Database& db, qint64 id, int level, qint64* count, QString* error)
{
    *count = 0;
    if (level == 1)
        return scalar(db, QStringLiteral("SELECT COUNT(*) FROM fl WHERE fis1=?"), {id}, count,
                      error);
    if (level == 2)
        return scalar(db, QStringLiteral("SELECT COUNT(*) FROM fl WHERE fis2=?"), {id}, count,
                      error);
    return true;
}

bool siblingIds(Database& db, qint64 fis1, qint64 fis2, QList<qint64>* ids, QString* error)
{
    ids->clear();
    // Sorted by pid, ties broken by id.
    Statement s(db, QStringLiteral("SELECT id FROM fl WHERE fis1=? AND fis2=? ORDER BY pid, id"));
    s.bindAll({fis1, fis2});
    while (s.next())
        ids->append(s.int64(0));
    if (s.isValid() && s.error().isEmpty())
        return true;
    if (error)
        *error = s.error();
    return false;
}

bool setPids(Database& db, const QList<QPair<qint64, qint64>>& pids, QString* error)
{
    Statement s(db, QStringLiteral("UPDATE fl SET pid=? WHERE id=?"));
    for (const auto& [id, pid] : pids) {
        // Reset before each rebind; stops at the first failure, and updates already made stay
        // unless an enclosing transaction rolls back.
        s.reset();
        s.bindAll({pid, id});
        if (!s.isValid() || !s.exec()) {
            if (error)
                *error = s.error();
            return false;
        }
    }
    return true;
}

bool itemCount(Database& db, qint64 id, int level, qint64* count, QString* error)
{
    static const char* const columns[] = {"f1", "f2", "f3"};
    // Levels below 1 use f1 and above 3 use f3; level 2 gives column f2, and only rows with del=0
    // are counted.
    const int column = qBound(1, level, 3) - 1;
    return scalar(db,
                  QStringLiteral("SELECT COUNT(*) FROM cp WHERE del=0 AND %1=?")
                      .arg(QLatin1String(columns[column])),
                  {id}, count, error);
}

} // namespace CategoryEdits
