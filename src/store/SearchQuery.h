#pragma once

#include "store/SearchCriteria.h"
#include "store/StoreError.h"

#include <QStringList>
#include <QVariantList>

#include <memory>

class Database;
class RecordSet;

namespace store {

// The id query of a search over cp: criteria as bound values, never as text.
struct SearchQuery {
    QString sql;
    QVariantList binds;

    // "abc" -> "abc" with %, _ and \ escaped for LIKE ... ESCAPE '\'.
    static QString escapeLike(const QString& text);
    // lastRowOnly: the id of the last row in sort order alone.
    static SearchQuery build(const SearchCriteria& criteria, bool lastRowOnly = false);

    // Runs the search into a result set of ids; reads at most firstSlice of
    // them now (RecordSet::All: every id).
    static std::unique_ptr<RecordSet> run(Database& db, const SearchCriteria& criteria,
                                          StoreError* error, int firstSlice);
    // The id of the last row of the search in sort order; 0 when it finds nothing.
    static bool lastId(Database& db, const SearchCriteria& criteria, qint64* id, StoreError* error);
};

} // namespace store
