#include "store/database/Transaction.h"

#include "store/database/Database.h"
#include "store/model/StoreLog.h"

#include <sqlite3.h>

Transaction::Transaction(Database& db) : m_db(db)
{
    m_active = m_db.exec(QStringLiteral("BEGIN IMMEDIATE"), &m_error);
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit(StoreError* error)
{
    if (!m_active) {
        if (!m_error.isError())
            m_error =
                StoreError::fromCode(SQLITE_MISUSE, QStringLiteral("no transaction is active"));
        m_error.reportTo(error);
        return false;
    }
    if (m_db.exec(QStringLiteral("COMMIT"), &m_error)) {
        m_active = false;
        return true;
    }
    // A failed COMMIT may leave the transaction open (busy) or the engine may
    // have rolled it back already (full disk); either way nothing stays.
    rollback();
    m_error.reportTo(error);
    return false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    if (!m_db.inTransaction())
        return;
    StoreError why;
    if (!m_db.exec(QStringLiteral("ROLLBACK"), &why))
        qCWarning(lcStore) << "rollback on" << m_db.path() << "failed:" << why.text();
}
