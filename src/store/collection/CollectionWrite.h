#pragma once

#include "store/database/Transaction.h"
#include "store/model/StoreError.h"

#include <QList>

#include <optional>

class Collection;
class Database;

// One write to the open collection in one transaction. The writer says what
// it changed; the collection announces it after the commit. Rolled back when
// it goes out of scope uncommitted.
//
//     CollectionWrite write(collection);
//     if (!write.isActive()) ... write.error() ...
//     ItemTable::update(write.db(), ...); write.itemChanged(id);
//     if (!write.commit(&error)) ...
class CollectionWrite {
public:
    explicit CollectionWrite(Collection& collection);
    ~CollectionWrite();
    CollectionWrite(const CollectionWrite&) = delete;
    CollectionWrite& operator=(const CollectionWrite&) = delete;

    // False when no collection is open or BEGIN failed (error() tells why).
    bool isActive() const;
    const StoreError& error() const { return m_error; }
    // Only while active.
    Database& db() const;

    void itemChanged(qint64 id) { m_items.append(id); }
    // Too many items to name (an import): listeners read everything again.
    void anyItemChanged() { m_anyItem = true; }
    void categoriesChanged() { m_categories = true; }
    void dictionaryChanged() { m_dictionary = true; }

    bool commit(StoreError* error = nullptr);
    void rollback();

private:
    Collection& m_collection;
    std::optional<Transaction> m_transaction;
    StoreError m_error;
    QList<qint64> m_items;
    bool m_anyItem = false;
    bool m_categories = false;
    bool m_dictionary = false;
};
