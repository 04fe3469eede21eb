#pragma once

#include "store/model/SearchCriteria.h"
#include "store/model/StoreError.h"

#include <QStringList>
#include <QVariantList>

#include <memory>

class Database;
class RecordSet;

namespace store {

// What the open file offers the search besides its tables.
struct SearchAids {
    bool textIndex = false; // the contains search narrows with the text index
    bool goneIndex = false; // cp_gone: the unfiltered search counts without a walk
};

// The id query of a search over cp: criteria as bound values, never as text.
struct SearchQuery {
    QString sql;        // the ids in sort order
    QString reverseSql; // the same ids in the opposite order
    QString countSql;   // their number
    QVariantList binds; // for each of the three
    // The rows are checked one by one (LIKE): counting them costs as much as
    // reading their ids, so the whole set is read in one pass.
    bool readWhole = false;
    // For finding one row's place: "SELECT <key> FROM cp WHERE id=? AND ..." gives the
    // row's order key when the result holds it; the count of the rows before it
    // takes that key and the id (see positionOf).
    QString memberSql;
    QString beforeSql;     // rows before a key and an id, in sort order
    QString beforeNullSql; // the same when the key is NULL
    bool keyed = false;    // the order has a key before the id

    static SearchAids aidsOf(Database& db);

    // "abc" -> "abc" with %, _ and \ escaped for LIKE ... ESCAPE '\'.
    static QString escapeLike(const QString& text);
    static SearchQuery build(const SearchCriteria& criteria, const SearchAids& aids = {},
                             const ResultSort& sort = {});

    // The 0-based row of id in the search's own order, counted by the store
    // without reading the rows before it; -1 when the result does not hold it.
    static qint64 positionOf(Database& db, const SearchCriteria& criteria, qint64 id,
                             StoreError* error);

    // Runs the search into a result set of ids. A result of more than
    // listLimit rows is counted and read in windows (RecordSet::All: every
    // id), unless its rows are checked one by one (readWhole).
    // When the text index fails, the search scans.
    static std::unique_ptr<RecordSet> run(Database& db, const SearchCriteria& criteria,
                                          StoreError* error, int listLimit);
};

} // namespace store
