#pragma once

#include "store/model/StoreError.h"

#include <QStringList>

class Database;

// The dictionary row of table dw: sixteen texts, the newest row wins.
// Columns 0 .. 9 belong to the item fields (FieldTable::byDictionary).
namespace DictionaryTable {

constexpr int Columns = 16;

// Loads dw0..dw15 of the newest row into *texts (sixteen entries). When the
// table is empty, adds the initial row of empty texts.
bool load(Database& db, QStringList* texts, StoreError* error);
// Rewrites one column of the newest row. With no row in the table it writes
// nothing and fails with kind RowDeleted, so the caller can say so.
bool write(Database& db, int column, const QString& text, StoreError* error);

} // namespace DictionaryTable
