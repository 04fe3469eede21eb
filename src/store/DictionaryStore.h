#pragma once

#include <QString>

class Database;

// Interim: the dictionary write that tells a missing row from a failure.
namespace DictionaryStore {

enum class WriteResult { Written, NoRow, Failed };

// Rewrites column dw<column> of the newest dw row.
WriteResult write(Database& db, int column, const QString& text, QString* error);

} // namespace DictionaryStore
