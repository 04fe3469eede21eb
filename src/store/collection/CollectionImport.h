#pragma once

#include "store/attachments/ImportTarget.h"

#include <QSet>

#include <memory>

class Collection;
class CollectionWrite;
class ItemBatch;

// An import into the open collection file: one CollectionWrite, the search
// index built for the new and changed rows at the end, in bulk, not row by row.
class CollectionImport : public ImportTarget {
public:
    // The files are staged beside the collection file and placed in its folder.
    explicit CollectionImport(Collection& collection);
    ~CollectionImport() override;

    bool begin(StoreError* error) override;
    bool categories(QList<Category>* out, StoreError* error) override;
    bool addCategory(const QString& name, qint64 fis1, qint64 fis2, qint64* id,
                     StoreError* error) override;
    bool findByNumbers(const QStringList& numbers, QHash<QString, qint64>* found,
                       StoreError* error) override;
    bool load(qint64 id, Item* out, StoreError* error) override;
    bool update(const Item& item, StoreError* error) override;
    bool insert(const Item& item, qint64* id, StoreError* error) override;
    bool finish(const std::function<bool()>& progress, StoreError* error) override;

protected:
    // The files are the collection's own once placed after the commit.
    bool setAttachments(qint64 id, const QString& fj, const QList<QPair<QString, QString>>& files,
                        StoreError* error) override;
    bool commitRows(StoreError* error) override;
    void rollbackRows() override;

private:
    Collection& m_collection;
    std::unique_ptr<CollectionWrite> m_write;
    std::unique_ptr<ItemBatch> m_batch;
    bool m_indexSuspended = false;
    qint64 m_lastBefore = 0;   // the highest id before the import
    QList<qint64> m_reindexed; // rows indexed before the import that it changes
    QSet<qint64> m_unindexed;
};
