#pragma once

#include <QStringList>

class Database;

// The dictionary row of table dw: sixteen texts, the newest row wins.
namespace DictionaryTable {

constexpr int Columns = 16;

// Loads dw0..dw15 of the newest row into *texts (sixteen entries). When the
// table is empty, adds the initial row of empty texts.
bool load(Database& db, QStringList* texts, QString* error);
// Rewrites one column of the newest row.
bool write(Database& db, int column, const QString& text, QString* error);

} // namespace DictionaryTable
