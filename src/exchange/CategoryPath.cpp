/*
 * Loads every category row into a CategoryNames lookup, then joins an item's three level names
 * with " > ", leaving out levels whose name is empty; load must fill names before of is called.
 */
#include "exchange/CategoryPath.h"

#include "store/database/CategoryTable.h"
#include "store/model/Item.h"

#include <QStringList>

namespace CategoryPath {

bool load(Database& db, CategoryNames* names, StoreError* error)
{
    QList<Category> rows;
    if (!CategoryTable::all(db, &rows, error))
        return false;
    names->assign(rows);
    return true;
}

QString of(const Item& item, const CategoryNames& names)
{
    QStringList levels;
    for (const qint64 id : {item.f1, item.f2, item.f3}) {
        const QString name = names.name(id);
        if (!name.isEmpty())
            levels.append(name);
    }
    return levels.join(QStringLiteral(" > "));
}

} // namespace CategoryPath
