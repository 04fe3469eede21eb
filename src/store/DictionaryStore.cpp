/*
 * Sorts a dictionary write into failed, no row (the engine reports zero changed rows, as with an
 * empty dw table) or written.
 */
#include "store/DictionaryStore.h"

#include "store/Database.h"
#include "store/DictionaryTable.h"

#include <sqlite3.h>

namespace DictionaryStore {

WriteResult write(Database& db, int column, const QString& text, QString* error)
{
    if (!DictionaryTable::write(db, column, text, error))
        return WriteResult::Failed;
    return sqlite3_changes(db.handle()) == 0 ? WriteResult::NoRow : WriteResult::Written;
}

} // namespace DictionaryStore
