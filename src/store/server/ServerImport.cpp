/*
 * Runs a whole import inside one server transaction on a shared connection. begin opens the
 * transaction, lifts its statement timeout and locks fl against other writers until the
 * transaction ends. Inserted items are queued with ids drawn ahead from cp's sequence and sent by
 * flush in batches of RowsPerInsert. Every read and every update calls flush first, so queued rows
 * are visible to the statements that follow them. load records each row's version for update to
 * hand on. commitRows flushes and commits, and a failed commit or rollbackRows discards the queued
 * state.
 */
#include "store/server/ServerImport.h"

#include "store/server/ServerAttachmentStore.h"
#include "store/server/ServerCollection.h"
#include "store/server/ServerConnection.h"

#include <QJsonArray>
#include <QJsonDocument>

ServerImport::ServerImport(ServerConnection& conn, const QString& attachmentBase)
    : ImportTarget(attachmentBase), m_conn(conn)
{
}

ServerImport::~ServerImport()
{
    // An import dropped without a commit leaves nothing of its work on the server.
    if (m_conn.inTransaction())
        m_conn.rollback();
}

bool ServerImport::begin(StoreError* error)
{
    // This uses the default read-committed isolation, so each statement sees rows that other
    // transactions committed before it ran.
    if (!m_conn.begin(error))
        return false;
    // An import may take minutes: no statement of it is cut short, and the
    // categories wait for it rather than change under its rows.
    if (!m_conn.exec(QStringLiteral("SET LOCAL statement_timeout = 0"), error) ||
        !m_conn.exec(QStringLiteral("LOCK TABLE fl IN SHARE ROW EXCLUSIVE MODE"), error)) {
        // SET LOCAL lasts only until the transaction ends, so rolling back here also restores the
        // timeout. SHARE ROW EXCLUSIVE conflicts with itself and with the locks that INSERT,
        // UPDATE and DELETE take, so writers to fl wait, while plain reads go on.
        m_conn.rollback();
        return false;
    }
    return true;
}

bool ServerImport::categories(QList<Category>* out, StoreError* error)
{
    ServerRows rows;
    // The ordering puts siblings (same fis1, fis2) together by pid. Each Category is built from
    // the five columns in select order.
    if (!m_conn.query(QStringLiteral("SELECT id, pid, fname, fis1, fis2 FROM fl "
                                     "ORDER BY fis1, fis2, pid, id"),
                      {}, &rows, error))
        return false;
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
    // The match ignores case on both sides. If several siblings share the name, ORDER BY pid, id
    // picks the earliest one. The lock taken in begin keeps any other writer from adding one
    // between this check and the insert below.
    if (!m_conn.query(QStringLiteral("SELECT id FROM fl WHERE fis1 = $1 AND fis2 = $2 AND "
                                     "lower(fname) = lower($3) ORDER BY pid, id LIMIT 1"),
                      {fis1, fis2, name}, &rows, error))
        return false;
    // The new row's pid is one past the highest pid among its siblings. For example, siblings with
    // pid 1, 2 and 5 give 6, and no siblings give coalesce(NULL, 0) + 1 = 1. Both statements fill
    // the same rows, so the next line reads the id that was found or the id that was returned.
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

bool ServerImport::findByNumbers(const QStringList& numbers, QHash<QString, qint64>* found,
                                 StoreError* error)
{
    // Queued inserts are sent first, so a number given earlier in this same import is found too.
    // Only live items with a non-empty bh match, and min(id) picks the oldest item per number.
    // Numbers with no match add nothing, and found is never cleared here.
    if (!flush(error))
        return false;
    // The numbers travel as one JSON array, so any text reads back as it was.
    ServerRows rows;
    if (!m_conn.query(
            QStringLiteral("SELECT bh, min(id) FROM cp WHERE del = 0 AND bh <> '' AND "
                           "bh IN (SELECT jsonb_array_elements_text($1::jsonb)) "
                           "GROUP BY bh"),
            {QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(numbers)).toJson(QJsonDocument::Compact))},
            &rows, error))
        return false;
    for (int r = 0; r < rows.count(); ++r)
        found->insert(rows.text(r, 0), rows.int64(r, 1));
    return true;
}

bool ServerImport::load(qint64 id, Item* out, StoreError* error)
{
    // Flushing first lets a row inserted earlier in this import be loaded.
    if (!flush(error))
        return false;
    qint64 version = 0;
    if (!ServerCollection::loadItem(m_conn, id, out, &version, error))
        return false;
    m_versions.insert(id, version);
    return true;
}

bool ServerImport::update(const Item& item, StoreError* error)
{
    if (!flush(error))
        return false;
    qint64 version = 0;
    // take removes the stored version, so each load serves one update. An id that was never loaded
    // passes 0.
    if (!ServerCollection::updateItem(m_conn, item, m_versions.take(item.id), &version, error))
        return false;
    m_written.append(item.id);
    return true;
}

bool ServerImport::insert(const Item& item, qint64* id, StoreError* error)
{
    // The ids are drawn ahead from the table's own sequence, so that the rows
    // go in RowsPerInsert at a time and each still has its id at once.
    if (m_freeIds.isEmpty()) {
        // A single round trip draws RowsPerInsert ids. Values drawn from a sequence are not
        // returned on rollback, so unused ids leave gaps.
        ServerRows rows;
        if (!m_conn.query(QStringLiteral("SELECT nextval(pg_get_serial_sequence('cp', 'id')) "
                                         "FROM generate_series(1, $1)"),
                          {RowsPerInsert}, &rows, error))
            return false;
        for (int r = 0; r < rows.count(); ++r)
            m_freeIds.append(rows.int64(r, 0));
    }
    Item row = item;
    row.id = m_freeIds.takeFirst();
    m_pending.append(row);
    m_written.append(row.id);
    *id = row.id;
    // Only the insert that fills the queue to RowsPerInsert (the 500th) sends it and returns
    // flush's result. Every other insert returns true without a round trip.
    return m_pending.size() < RowsPerInsert || flush(error);
}

bool ServerImport::flush(StoreError* error)
{
    if (m_pending.isEmpty())
        return true;
    QJsonArray rows;
    // Each row is a JSON array of strings: the id first, then the item's text for each column in
    // itemColumns order.
    for (const Item& item : std::as_const(m_pending)) {
        QJsonArray row;
        row.append(QString::number(item.id));
        for (const QString& column : ServerCollection::itemColumns())
            row.append(item.text(column));
        rows.append(row);
    }
    QStringList columns = {QStringLiteral("id")};
    columns += ServerCollection::itemColumns();
    QStringList values;
    // Element i of each JSON row feeds column i. id, sl, f1, f2 and f3 are cast to bigint, and the
    // rest stay text. For example, i = 0 gives (r->>0)::bigint.
    for (int i = 0; i < columns.size(); ++i) {
        const bool number = i == 0 || columns[i] == QLatin1String("sl") ||
                            columns[i] == QLatin1String("f1") ||
                            columns[i] == QLatin1String("f2") || columns[i] == QLatin1String("f3");
        values.append(QStringLiteral("(r->>%1)%2").arg(i).arg(number ? "::bigint" : ""));
    }
    // One statement for the lot: its triggers run once, not once a row.
    if (!m_conn.query(QStringLiteral("INSERT INTO cp (%1) SELECT %2 FROM "
                                     "jsonb_array_elements($1::jsonb) AS r")
                          .arg(columns.join(','), values.join(',')),
                      {QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))},
                      error))
        return false;
    // The queue is cleared only after a successful send, so a failed flush keeps the rows.
    m_pending.clear();
    return true;
}

bool ServerImport::setAttachments(qint64 id, const QString& fj,
                                  const QList<QPair<QString, QString>>& files, StoreError* error)
{
    // All files go up first, and the first failed upload stops the call before fj is set.
    for (const auto& [storedName, path] : files) {
        if (!ServerAttachmentStore::upload(m_conn, storedName, path, error))
            return false;
    }
    // A row not yet sent takes its list with it.
    for (Item& pending : m_pending) {
        if (pending.id == id) {
            pending.fj = fj;
            return true;
        }
    }
    return m_conn.query(QStringLiteral("UPDATE cp SET fj = $2 WHERE id = $1"), {id, fj}, error);
}

// The progress callback is not called.
bool ServerImport::finish(const std::function<bool()>&, StoreError*)
{
    // The server's search indexes keep themselves.
    return true;
}

// When the flush or the commit fails, writtenIds and madeCategories are reset, so nothing is
// reported as written.
bool ServerImport::commitRows(StoreError* error)
{
    if (flush(error) && m_conn.commit(error))
        return true;
    rollback();
    m_written.clear();
    m_madeCategories = false;
    return false;
}

// All queued state is dropped here, including ids already drawn from the sequence.
void ServerImport::rollbackRows()
{
    if (m_conn.inTransaction())
        m_conn.rollback();
    m_pending.clear();
    m_freeIds.clear();
    m_written.clear();
    m_madeCategories = false;
}
