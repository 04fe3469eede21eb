/*
 * Runs an import on the open collection file through one CollectionWrite and an ItemBatch. begin
 * opens the transaction, suspends the search index and records the highest id before the import.
 * An update to an older row unindexes it once and remembers it; finish resumes the index with that
 * id and list, so new and changed rows are indexed in bulk. commitRows marks every item changed,
 * so listeners read everything again.
 */
#include "store/collection/CollectionImport.h"

#include "store/collection/Collection.h"
#include "store/collection/CollectionWrite.h"
#include "store/database/CategoryTable.h"
#include "store/database/ItemBatch.h"
#include "store/database/ItemTable.h"
#include "store/database/SearchIndex.h"

CollectionImport::CollectionImport(Collection& collection)
    : ImportTarget(collection.path()), m_collection(collection)
{
}

CollectionImport::~CollectionImport()
{
    // The batch's statements go before the transaction they ran in.
    m_batch.reset();
    m_write.reset();
}

bool CollectionImport::begin(StoreError* error)
{
    m_write = std::make_unique<CollectionWrite>(m_collection);
    if (!m_write->isActive()) {
        m_write->error().reportTo(error);
        return false;
    }
    m_batch = std::make_unique<ItemBatch>(m_write->db());
    // suspend sets m_indexSuspended, which tells update() and finish() whether there is index work
    // to do.
    return SearchIndex::suspend(m_write->db(), &m_indexSuspended, error) &&
           m_batch->lastId(&m_lastBefore, error);
}

bool CollectionImport::categories(QList<Category>* out, StoreError* error)
{
    return CategoryTable::all(m_write->db(), out, error);
}

bool CollectionImport::addCategory(const QString& name, qint64 fis1, qint64 fis2, qint64* id,
                                   StoreError* error)
{
    if (!CategoryTable::insert(m_write->db(), name, fis1, fis2, id, error))
        return false;
    m_write->categoriesChanged();
    return true;
}

bool CollectionImport::findByNumbers(const QStringList& numbers, QHash<QString, qint64>* found,
                                     StoreError* error)
{
    for (const QString& bh : numbers) {
        qint64 id = 0;
        if (!m_batch->findByNumber(bh, &id, error))
            return false;
        // Only a positive id is a hit, so numbers no item has stay out of found.
        if (id > 0)
            found->insert(bh, id);
    }
    return true;
}

bool CollectionImport::load(qint64 id, Item* out, StoreError* error)
{
    return ItemTable::load(m_write->db(), id, out, error);
}

bool CollectionImport::update(const Item& item, StoreError* error)
{
    // Only rows up to m_lastBefore were indexed; each is unindexed once however often it is
    // updated. Newer rows are indexed by resume.
    if (m_indexSuspended && item.id <= m_lastBefore && !m_unindexed.contains(item.id)) {
        if (!SearchIndex::unindex(m_write->db(), item.id, error))
            return false;
        m_unindexed.insert(item.id);
        m_reindexed.append(item.id);
    }
    return m_batch->update(item, error);
}

bool CollectionImport::insert(const Item& item, qint64* id, StoreError* error)
{
    return m_batch->insert(item, id, error);
}

bool CollectionImport::setAttachments(qint64 id, const QString& fj,
                                      const QList<QPair<QString, QString>>&, StoreError* error)
{
    // The staged files are unused here: ImportTarget places them after the commit.
    return m_batch->setAttachments(id, fj, error);
}

bool CollectionImport::finish(const std::function<bool()>& progress, StoreError* error)
{
    if (!m_indexSuspended)
        return true;
    return SearchIndex::resume(
        m_write->db(), m_lastBefore, m_reindexed, [&](qint64, qint64) { return progress(); },
        error);
}

bool CollectionImport::commitRows(StoreError* error)
{
    m_write->anyItemChanged();
    // The batch's statements are dropped before the commit, as in the destructor.
    m_batch.reset();
    return m_write->commit(error);
}

void CollectionImport::rollbackRows()
{
    m_batch.reset();
    // m_write is null when begin() never ran.
    if (m_write)
        m_write->rollback();
}
