#pragma once

#include "store/model/Item.h"
#include "store/model/StoreError.h"

#include <memory>

class Database;
class Statement;

// The writes of many items in a row (an import), each statement prepared
// once and run again for every item. Runs inside the caller's transaction.
class ItemBatch {
public:
    explicit ItemBatch(Database& db);
    ~ItemBatch();
    ItemBatch(const ItemBatch&) = delete;
    ItemBatch& operator=(const ItemBatch&) = delete;

    // As ItemTable::insert, update, findByNumber and setAttachments.
    bool insert(const Item& item, qint64* newId, StoreError* error);
    bool update(const Item& item, StoreError* error);
    bool findByNumber(const QString& bh, qint64* id, StoreError* error);
    bool setAttachments(qint64 id, const QString& fj, StoreError* error);
    // The highest id in cp, 0 for an empty table.
    bool lastId(qint64* id, StoreError* error);

private:
    Statement& statement(std::unique_ptr<Statement>& slot, const QString& sql);

    Database& m_db;
    std::unique_ptr<Statement> m_insert;
    std::unique_ptr<Statement> m_update;
    std::unique_ptr<Statement> m_find;
    std::unique_ptr<Statement> m_attachments;
};
