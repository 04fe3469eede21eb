#pragma once

#include "store/database/ItemStream.h"
#include "store/model/CategoryNames.h"
#include "store/model/StoreError.h"

#include <QVector>

#include <memory>

class Database;

// The items an export takes: the whole collection, or the ids of a result in
// its order.
struct ExportSelection {
    bool whole = true;
    QVector<qint64> ids;

    static ExportSelection wholeCollection() { return {}; }
    static ExportSelection of(QVector<qint64> resultIds)
    {
        ExportSelection s;
        s.whole = false;
        s.ids = std::move(resultIds);
        return s;
    }

    std::unique_ptr<ItemStream> open(Database& db, StoreError* error) const
    {
        return whole ? ItemStream::whole(db, error) : ItemStream::byIds(db, ids, error);
    }
    bool totals(Database& db, qint64* count, qint64* quantity, StoreError* error) const
    {
        return whole ? ItemStream::totals(db, count, quantity, error)
                     : ItemStream::totals(db, ids, count, quantity, error);
    }

    // What every export reads before its first row: the category names, the
    // count and total quantity, and the items. False with the failure told
    // for the user.
    bool begin(Database& db, CategoryNames* names, qint64* count, qint64* quantity,
               std::unique_ptr<ItemStream>* items, QString* failure) const;
};
