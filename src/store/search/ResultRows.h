#pragma once

#include "store/model/SearchCriteria.h"
#include "store/model/StoreError.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>

class Database;

// A search's result as the views beside the main window read it: the ids in
// a chosen order, then the columns of the rows on screen, a window at a time.
namespace ResultRows {

constexpr int All = -1;

// The ids of the result in the sort's order, at most limit of them (All:
// every one). keepGoing (optional) is asked while the query runs; false stops
// it with an interrupted error. A damaged text index makes it scan, as the
// search does.
QVector<qint64> ids(Database& db, const store::SearchCriteria& criteria,
                    const store::ResultSort& sort, int limit,
                    const std::function<bool()>& keepGoing, StoreError* error);

// The number of rows of the result, counted as the search counts them.
qint64 count(Database& db, const store::SearchCriteria& criteria, StoreError* error);

// The columns (of the field table; others are refused) of these rows, by id.
// A row deleted meanwhile is missing from the answer.
QHash<qint64, QVariantList> read(Database& db, const QVector<qint64>& ids,
                                 const QStringList& columns, StoreError* error);

} // namespace ResultRows
