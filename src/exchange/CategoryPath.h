#pragma once

#include "store/model/CategoryNames.h"
#include "store/model/StoreError.h"

class Database;
struct Item;

// An item's category as the names of its levels.
namespace CategoryPath {

// FlName from the open collection.
bool load(Database& db, CategoryNames* names, StoreError* error);
// "钱币 > 古钱 > 唐代": the names of f1, f2, f3, levels without a category left out.
QString of(const Item& item, const CategoryNames& names);

} // namespace CategoryPath
