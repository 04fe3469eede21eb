#pragma once

#include "store/model/Category.h"
#include "store/model/StoreError.h"

#include <QList>

class Database;

// Reads and writes of table fl, all with bound values. Failures return false
// with a typed error. Each call is one small step; a command that writes more
// than one row (a renumbering, an add with its pid) runs its calls inside the
// caller's Transaction, so that a failure leaves the table as it was. insert()
// opens a transaction of its own when the caller has none.
namespace CategoryTable {

// Level-1 categories in pid order.
bool topLevel(Database& db, QList<Category>* out, StoreError* error);
// Children of a level-1 (fis2 = 0) or level-2 category, in pid order.
bool children(Database& db, qint64 fis1, qint64 fis2, QList<Category>* out, StoreError* error);
// The categories under one parent (fis1, fis2; 0, 0 for level 1) in pid order.
bool siblings(Database& db, qint64 fis1, qint64 fis2, QList<Category>* out, StoreError* error);
// Every category in id order.
bool all(Database& db, QList<Category>* out, StoreError* error);

// Adds a category; its pid is its own new id, so it sorts after its siblings.
bool insert(Database& db, const QString& name, qint64 fis1, qint64 fis2, qint64* newId,
            StoreError* error);
// A sibling under the same parent whose name equals this one, letter case
// ignored: *id is its id, or 0 when there is none.
bool findSibling(Database& db, const QString& name, qint64 fis1, qint64 fis2, qint64* id,
                 StoreError* error);
// The row behind a node key, checked against the name shown (letter case
// ignored); RowDeleted when no row has that name, key and id.
bool findByNameAndKey(Database& db, const QString& name, qint64 fis1, qint64 fis2, qint64 id,
                      Category* out, StoreError* error);
// Sets the name as given; RowDeleted when the row is gone.
bool rename(Database& db, qint64 id, const QString& newName, StoreError* error);
// Deletes the row; RowDeleted when there was none.
bool remove(Database& db, qint64 id, StoreError* error);

// Direct children of a category of the given level (0 on level 3).
bool childCount(Database& db, qint64 id, int level, qint64* count, StoreError* error);
// All categories below one of the given level: levels 2 and 3 under a
// level-1 category, level 3 under a level-2 one, none under level 3.
bool descendantCount(Database& db, qint64 id, int level, qint64* count, StoreError* error);

// Writes pid 1, 2, 3, ... to the given rows by their position in the list;
// the rows must lie under the parent (fis1, fis2). RowDeleted when one is gone.
bool renumberSiblings(Database& db, qint64 fis1, qint64 fis2, const QList<qint64>& orderedIds,
                      StoreError* error);

} // namespace CategoryTable
