#pragma once

#include "store/model/Item.h"
#include "store/model/StoreError.h"

class Database;

// Reads and writes of table cp, all with bound values. Each call is one
// statement; writes that belong together (the row and its attachment list)
// run inside the caller's Transaction:
//
//     Transaction t(db);
//     ItemTable::insert(db, item, &id, &error);     // the id is known now
//     ... copy the attachments, named after id ...
//     ItemTable::setAttachments(db, id, fj, &error);
//     t.commit(&error);                             // or the row never was
//
// Failures return false with a typed error.
namespace ItemTable {

// The row with this id; RowDeleted when there is none.
bool load(Database& db, qint64 id, Item* out, StoreError* error);
// Adds a row with every column of the item but id; *newId is the engine's id.
bool insert(Database& db, const Item& item, qint64* newId, StoreError* error);
// Rewrites the attachment list of a row; RowDeleted when the row is gone.
bool setAttachments(Database& db, qint64 id, const QString& fj, StoreError* error);
// Rewrites every column but id and ad; RowDeleted when the row is gone.
bool update(Database& db, const Item& item, StoreError* error);
// *same: the row still holds what `original` holds in every column but the
// attachment list (which the editor itself rewrites while modifying).
// RowDeleted when the row is gone.
bool unchangedSince(Database& db, const Item& original, bool* same, StoreError* error);
// Deletes the row; RowDeleted when there was none.
bool remove(Database& db, qint64 id, StoreError* error);
// Items in use (del = 0) filed under the category at any level.
bool countInCategory(Database& db, qint64 categoryId, qint64* count, StoreError* error);

} // namespace ItemTable
