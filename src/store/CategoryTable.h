#pragma once

#include "store/Category.h"

#include <QList>

class Database;

// Reads of table fl. Failures return false with the engine's description.
namespace CategoryTable {

// Level-1 categories in pid order.
bool topLevel(Database& db, QList<Category>* out, QString* error);
// Children of a level-1 (fis2 = 0) or level-2 category, in pid order.
bool children(Database& db, qint64 fis1, qint64 fis2, QList<Category>* out, QString* error);
// Every category in id order.
bool all(Database& db, QList<Category>* out, QString* error);

} // namespace CategoryTable
