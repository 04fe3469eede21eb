/*
 * Runs an import against the server inside one transaction on a shared connection. begin opens the
 * transaction, lifts the statement timeout and locks fl; the category, lookup, load, write and
 * attachment calls then work inside it, and commit or rollback ends it. m_versions keeps each
 * item's version as last read or written and passes it to that item's next update. m_written lists
 * the ids written and m_madeCategories notes that a category was made; both are cleared when the
 * transaction does not commit. The destructor rolls back a transaction that is still open.
 */
#include "store/ServerImport.h"

#include "store/ServerAttachmentStore.h"
#include "store/ServerCollection.h"
#include "store/ServerConnection.h"

ServerImport::ServerImport(ServerConnection& conn) : m_conn(conn) {}

ServerImport::~ServerImport()
{
    // An import dropped without commit or rollback does not leave its transaction open on the
    // connection.
    if (m_conn.inTransaction())
        m_conn.rollback();
}

bool ServerImport::begin(StoreError* error)
{
    // SET LOCAL holds only inside a transaction, so it must follow begin; if either statement
    // fails, the transaction just begun is rolled back.
    if (!m_conn.begin(error))
        return false;
    // An import may take minutes: no statement of it is cut short, and the
    // categories wait for it rather than change under its rows.
    if (!m_conn.exec(QStringLiteral("SET LOCAL statement_timeout = 0"), error) ||
        !m_conn.exec(QStringLiteral("LOCK TABLE fl IN SHARE ROW EXCLUSIVE MODE"), error)) {
        m_conn.rollback();
        return false;
    }
    return true;
}

bool ServerImport::categories(QList<Category>* out, StoreError* error)
{
    ServerRows rows;
    if (!m_conn.query(QStringLiteral("SELECT id, pid, fname, fis1, fis2 FROM fl "
                                     "ORDER BY fis1, fis2, pid, id"),
                      {}, &rows, error))
        return false;
    // out is cleared only after the query succeeds, so a failed query leaves the caller's list as
    // it was.
    out->clear();
    out->reserve(rows.count());
    for (int r = 0; r < rows.count(); ++r)
        out->append({rows.int64(r, 0), rows.int64(r, 1), rows.text(r, 2), rows.int64(r, 3),
                     rows.int64(r, 4)});
    return true;
}

bool ServerImport::addCategory(const QString& name, qint64 fis1, qint64 fis2, qint64* id,
                               StoreError* error)
{
    ServerRows rows;
    // Names match without regard to case within one fis1/fis2 pair; among duplicates, the lowest
    // pid and then the lowest id wins.
    if (!m_conn.query(QStringLiteral("SELECT id FROM fl WHERE fis1 = $1 AND fis2 = $2 AND "
                                     "lower(fname) = lower($3) ORDER BY pid, id LIMIT 1"),
                      {fis1, fis2, name}, &rows, error))
        return false;
    // A new category takes a pid one above the largest in its pair, or 1 when the pair has none:
    // with pids 1 to 4 it gets 5. The SHARE ROW EXCLUSIVE lock from begin makes other
    // transactions' inserts into fl wait, so none can take the same pid meanwhile. Either branch
    // leaves the id in row 0 of rows.
    if (rows.count() == 0 &&
        !m_conn.query(QStringLiteral("INSERT INTO fl (pid, fname, fis1, fis2) SELECT "
                                     "coalesce(max(pid), 0) + 1, $3, $1, $2 FROM fl "
                                     "WHERE fis1 = $1 AND fis2 = $2 RETURNING id"),
                      {fis1, fis2, name}, &rows, error))
        return false;
    *id = rows.int64(0, 0);
    m_madeCategories = true;
    return true;
}

bool ServerImport::findByNumber(const QString& bh, qint64* id, StoreError* error)
{
    *id = 0;
    // An empty number matches nothing and is not an error: the call returns true with *id at 0.
    if (bh.isEmpty())
        return true;
    ServerRows rows;
    if (!m_conn.query(QStringLiteral("SELECT id FROM cp WHERE bh = $1 AND del = 0 AND bh <> '' "
                                     "ORDER BY id LIMIT 1"),
                      {bh}, &rows, error))
        return false;
    // When live rows share the number, the lowest id is taken.
    if (rows.count())
        *id = rows.int64(0, 0);
    return true;
}

bool ServerImport::load(qint64 id, Item* out, StoreError* error)
{
    qint64 version = 0;
    // The version read here is the one the next update of this id passes on.
    if (!ServerCollection::loadItem(m_conn, id, out, &version, error))
        return false;
    m_versions.insert(id, version);
    return true;
}

bool ServerImport::update(const Item& item, StoreError* error)
{
    qint64 version = 0;
    // An id that was never loaded passes version 0, the default of QHash::value.
    if (!ServerCollection::updateItem(m_conn, item, m_versions.value(item.id), &version, error))
        return false;
    m_versions.insert(item.id, version);
    m_written.append(item.id);
    return true;
}

bool ServerImport::insert(const Item& item, qint64* id, StoreError* error)
{
    qint64 version = 0;
    if (!ServerCollection::insertItem(m_conn, item, id, &version, error))
        return false;
    m_versions.insert(*id, version);
    m_written.append(*id);
    return true;
}

bool ServerImport::setAttachments(qint64 id, const QString& fj,
                                  const QList<QPair<QString, QString>>& files, StoreError* error)
{
    for (const auto& [storedName, path] : files) {
        if (!ServerAttachmentStore::upload(m_conn, storedName, path, error))
            return false;
    }
    ServerRows rows;
    if (!m_conn.query(QStringLiteral("UPDATE cp SET fj = $2 WHERE id = $1 RETURNING version"),
                      {id, fj}, &rows, error))
        return false;
    // The version is recorded only when exactly one row was updated; otherwise the old entry stays
    // and the call still returns true.
    if (rows.count() == 1)
        m_versions.insert(id, rows.int64(0, 0));
    return true;
}

bool ServerImport::finish(const std::function<bool()>&, StoreError*)
{
    // The server's search indexes keep themselves.
    return true;
}

bool ServerImport::commit(StoreError* error)
{
    // A failed commit clears the written ids and the category flag, as rollback does.
    if (m_conn.commit(error))
        return true;
    m_written.clear();
    m_madeCategories = false;
    return false;
}

void ServerImport::rollback()
{
    if (m_conn.inTransaction())
        m_conn.rollback();
    m_written.clear();
    m_madeCategories = false;
}
