/*
 * Wraps one Transaction on the collection's database and gathers what a writer changed, passing it
 * to Collection::committed only after a successful commit. The constructor leaves the write
 * inactive with notOpen when no database is open, or with the transaction's error when BEGIN
 * fails.
 */
#include "store/collection/CollectionWrite.h"

#include "store/collection/Collection.h"
#include "store/search/TextMemory.h"

CollectionWrite::CollectionWrite(Collection& collection) : m_collection(collection)
{
    if (!collection.database()) {
        m_error = StoreError::notOpen();
        return;
    }
    // Changes made on the connection before this write, unreported, drop
    // the copies of the texts in memory.
    if (TextMemory* memory = TextMemory::existing(*collection.database()))
        memory->beginWrite();
    m_transaction.emplace(*collection.database());
    if (!m_transaction->isActive())
        m_error = m_transaction->error();
}

CollectionWrite::~CollectionWrite() = default;

bool CollectionWrite::isActive() const
{
    return m_transaction && m_transaction->isActive();
}

Database& CollectionWrite::db() const
{
    return *m_collection.database();
}

bool CollectionWrite::commit(StoreError* error)
{
    if (!isActive()) {
        (m_error.isError() ? m_error : StoreError::notOpen()).reportTo(error);
        return false;
    }
    if (!m_transaction->commit(&m_error)) {
        m_error.reportTo(error);
        return false;
    }
    // Only a successful commit is announced; a failed commit or a rollback announces nothing.
    m_collection.committed(m_items, m_anyItem, m_categories, m_dictionary);
    return true;
}

void CollectionWrite::rollback()
{
    if (m_transaction)
        m_transaction->rollback();
}
