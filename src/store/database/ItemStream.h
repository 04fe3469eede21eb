#pragma once

#include "store/model/Item.h"
#include "store/model/StoreError.h"

#include <QVector>

#include <memory>

class Database;
class Statement;

// Items read one at a time, for the exports and the health check: a whole
// collection goes through one statement, a result set through its ids, and
// neither is ever held whole in memory.
class ItemStream {
public:
    enum class Rows {
        InUse, // del = 0, as every search selects
        All,   // every row of cp
    };

    // Every item in id order.
    static std::unique_ptr<ItemStream> whole(Database& db, StoreError* error,
                                             Rows rows = Rows::InUse);
    // The items of these ids, in this order; a row deleted meanwhile is skipped.
    static std::unique_ptr<ItemStream> byIds(Database& db, QVector<qint64> ids, StoreError* error);
    ~ItemStream();
    ItemStream(const ItemStream&) = delete;
    ItemStream& operator=(const ItemStream&) = delete;

    // The next item; false at the end and on a failure (error() tells which).
    bool next(Item* out);
    const StoreError& error() const { return m_error; }
    // Ids whose row was gone when it was read.
    qint64 skipped() const { return m_skipped; }

    // Count and total quantity of the items in use.
    static bool totals(Database& db, qint64* count, qint64* quantity, StoreError* error);
    // The same over the rows of these ids (rows gone meanwhile do not count).
    static bool totals(Database& db, const QVector<qint64>& ids, qint64* count, qint64* quantity,
                       StoreError* error);

private:
    ItemStream() = default;
    void read(Item* out) const;

    std::unique_ptr<Statement> m_statement;
    QVector<qint64> m_ids;
    bool m_byIds = false;
    qsizetype m_next = 0;
    qint64 m_skipped = 0;
    StoreError m_error;
};
