/*
 * Prepares an export in three steps and stops at the first that fails: the category names, then
 * the totals, then the item stream. The failing step's store error ends the message for the user.
 */
#include "exchange/ExportSelection.h"

#include "exchange/CategoryPath.h"

bool ExportSelection::begin(Database& db, CategoryNames* names, qint64* count, qint64* quantity,
                            std::unique_ptr<ItemStream>* items, QString* failure) const
{
    StoreError error;
    if (CategoryPath::load(db, names, &error) && totals(db, count, quantity, &error)) {
        *items = open(db, &error);
        if (*items)
            return true;
    }
    *failure = QStringLiteral("读取藏品数据时出现错误：") + error.description();
    return false;
}
