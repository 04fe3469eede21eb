/*
 * Reads categories from table fl. Each public query adds its own WHERE and ORDER BY to one shared
 * column list and hands it to walk, which binds the values and turns each row into a Category.
 */
#include "store/CategoryTable.h"

#include "store/Database.h"

namespace {

// The output is cleared first, so after a failure it holds only the rows read before the error.
// Column indexes 0 to 4 follow the order of Columns.
bool walk(Database& db, const QString& sql, const QVariantList& binds, QList<Category>* out,
          QString* error)
{
    out->clear();
    Statement s(db, sql);
    s.bindAll(binds);
    while (s.next()) {
        Category c;
        c.id = s.int64(0);
        c.pid = s.int64(1);
        c.name = s.text(2);
        c.fis1 = s.int64(3);
        c.fis2 = s.int64(4);
        out->append(c);
    }
    if (s.error().isEmpty())
        return true;
    if (error)
        *error = s.error();
    return false;
}

const QString Columns = QStringLiteral("SELECT id, pid, fname, fis1, fis2 FROM fl ");

} // namespace

namespace CategoryTable {

bool topLevel(Database& db, QList<Category>* out, QString* error)
{
    // Level-1 rows are those with fis1 = 0. Ordering by id after pid keeps rows with equal pid in
    // a fixed order.
    return walk(db, Columns + QStringLiteral("WHERE fis1=0 ORDER BY pid, id"), {}, out, error);
}

bool children(Database& db, qint64 fis1, qint64 fis2, QList<Category>* out, QString* error)
{
    return walk(db, Columns + QStringLiteral("WHERE (fis1=?) AND (fis2=?) ORDER BY pid, id"),
                {fis1, fis2}, out, error);
}

bool all(Database& db, QList<Category>* out, QString* error)
{
    return walk(db, Columns + QStringLiteral("ORDER BY id"), {}, out, error);
}

} // namespace CategoryTable
