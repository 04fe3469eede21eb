/*
 * Keeps one collection on a PostgreSQL server open: a ServerConnection for reads and writes,
 * in-memory copies of the categories (fl) and of the dictionary row (dw), and optionally a
 * ServerWatch whose notices about other clients' changes are relayed as signals. Each write that
 * can race another client puts the row's version, or for the dictionary the text previously read,
 * into its WHERE clause; when no row changes, whyUnchanged tells Conflict from RowDeleted.
 * Category writes run through writeCategories inside serializable transactions, and the categories
 * are read again afterwards. Failures go through fail, which emits connectionLost for unreachable
 * errors. Until open succeeds, or after close, the other calls report NotOpen.
 */
#include "store/server/ServerCollection.h"

#include "store/model/StoreLog.h"
#include "store/server/ServerAttachmentStore.h"
#include "store/server/ServerConnection.h"
#include "store/server/ServerSchema.h"
#include "store/server/ServerWatch.h"

#include <utility>

// The columns of cp an item is written with, in this order.
const QStringList& ServerCollection::itemColumns()
{
    // This order fixes three things at once: the order of itemValues, the $n placeholders in
    // insertItem and updateItem, and the result columns loadItem reads, where del and version
    // follow these 17. Changing the list changes all of them together.
    static const QStringList columns = {
        QStringLiteral("name"), QStringLiteral("bh"), QStringLiteral("sl"), QStringLiteral("zt"),
        QStringLiteral("gd"),   QStringLiteral("pj"), QStringLiteral("cz"), QStringLiteral("cc"),
        QStringLiteral("zl"),   QStringLiteral("jz"), QStringLiteral("xx"), QStringLiteral("ad"),
        QStringLiteral("ud"),   QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3"),
        QStringLiteral("fj")};
    return columns;
}

namespace {

const QStringList& itemColumns()
{
    return ServerCollection::itemColumns();
}

QVariantList itemValues(const Item& item)
{
    // One text per column, in itemColumns order, so every column is sent as text.
    QVariantList values;
    for (const QString& column : itemColumns())
        values.append(item.text(column));
    return values;
}

StoreError conflictWith(const QString& what)
{
    return StoreError::server(StoreError::Kind::Conflict, what);
}

// A write that touched no row: why (Conflict or RowDeleted).
StoreError whyUnchanged(ServerConnection& conn, const char* table, qint64 id)
{
    ServerRows rows;
    StoreError e;
    if (!conn.query(QStringLiteral("SELECT 1 FROM %1 WHERE id = $1").arg(QLatin1String(table)),
                    {id}, &rows, &e))
        return e;
    // If the row still exists, something else in the WHERE clause (version, del or the expected
    // text) no longer held, which is a Conflict with an empty description. If the row is gone, it
    // is RowDeleted. If this check itself fails, its own error is returned instead.
    return rows.count() ? conflictWith(QString()) : StoreError::rowDeleted();
}

} // namespace

ServerCollection::ServerCollection(QObject* parent) : QObject(parent) {}

ServerCollection::~ServerCollection()
{
    // The password's characters are overwritten before the string is freed.
    m_password.fill(QChar(0));
}

bool ServerCollection::open(const ServerAddress& address, const QString& password,
                            StoreError* error, bool watch)
{
    // The new connection is checked, and its rights read, before the current collection is closed,
    // so a failed check leaves a collection that is already open as it was.
    auto conn = ServerConnection::open(address, password, error);
    if (!conn || !ServerSchema::openCheck(*conn, error))
        return false;
    ServerRows rows;
    if (!conn->query(QStringLiteral("SELECT has_table_privilege('cp', 'UPDATE') AND "
                                    "has_table_privilege('cp', 'INSERT')"),
                     {}, &rows, error))
        return false;
    close();
    m_conn = std::move(conn);
    m_address = address;
    m_password = password;
    // 't' is PostgreSQL's text form of true; writing needs both UPDATE and INSERT rights on cp.
    m_canWrite = rows.text(0, 0) == QLatin1String("t");
    // These reads need m_conn to be set already. If either fails, only the connection is dropped,
    // and no closed signal is emitted.
    if (!readCategories(error) || !readDictionary(error)) {
        m_conn.reset();
        return false;
    }
    if (watch) {
        m_watch = new ServerWatch(this);
        connect(m_watch, &ServerWatch::itemsChanged, this, &ServerCollection::otherItems);
        connect(m_watch, &ServerWatch::categoriesChanged, this, &ServerCollection::otherCategories);
        connect(m_watch, &ServerWatch::dictionaryChanged, this, &ServerCollection::otherDictionary);
        connect(m_watch, &ServerWatch::lost, this, &ServerCollection::connectionLost);
        // If the watcher cannot start, close() runs, so aboutToClose and closed are emitted even
        // though opened never was.
        if (!m_watch->start(address, password, m_conn->backendPid(), error)) {
            close();
            return false;
        }
    }
    Q_EMIT opened();
    return true;
}

void ServerCollection::close()
{
    // Closing a collection that is not open emits nothing.
    if (!m_conn)
        return;
    Q_EMIT aboutToClose();
    // The watcher is deleted before the connection is dropped.
    delete m_watch;
    m_watch = nullptr;
    m_conn.reset();
    m_names.clear();
    m_categories.clear();
    m_categoryVersions.clear();
    m_dictionary.clear();
    Q_EMIT closed();
}

bool ServerCollection::reconnect(StoreError* error)
{
    if (!m_conn) {
        StoreError::notOpen().reportTo(error);
        return false;
    }
    if (!m_conn->reconnect(error))
        return false;
    // The watcher is restarted with the stored address and password, and with the backend pid of
    // the new connection.
    if (m_watch && !m_watch->start(m_address, m_password, m_conn->backendPid(), error))
        return false;
    // Whatever changed while away.
    StoreError ignored;
    // Failed reads are ignored here: each changed signal fires only for a read that succeeded.
    // itemsChanged with an empty list means any item may have changed.
    if (readCategories(&ignored))
        Q_EMIT categoriesChanged();
    if (readDictionary(&ignored))
        Q_EMIT dictionaryChanged();
    Q_EMIT itemsChanged({});
    return true;
}

// Inverted sense: this returns true when the collection is not open, after reporting NotOpen, so
// callers write "if (notOpen(error)) return false".
bool ServerCollection::notOpen(StoreError* error) const
{
    if (m_conn)
        return false;
    StoreError::notOpen().reportTo(error);
    return true;
}

void ServerCollection::failed(const StoreError& error)
{
    // Only an unreachable server signals a lost connection; conflicts and deleted rows are just
    // reported.
    if (error.isUnreachable())
        Q_EMIT connectionLost();
}

bool ServerCollection::fail(const StoreError& failure, StoreError* error)
{
    failed(failure);
    failure.reportTo(error);
    return false;
}

bool ServerCollection::writeCategories(const std::function<bool(StoreError*)>& body,
                                       StoreError* error)
{
    // Once the body succeeds, the categories are read again and categoriesChanged is emitted even
    // if that read fails, in which case the old lists stay.
    if (notOpen(error) || !m_conn->serializable(body, error))
        return false;
    // This client's lookups at once; the other clients hear of it from the server.
    StoreError ignored;
    readCategories(&ignored);
    Q_EMIT categoriesChanged();
    return true;
}

bool ServerCollection::readCategories(StoreError* error)
{
    if (notOpen(error))
        return false;
    ServerRows rows;
    StoreError e;
    // pid is a category's position among its siblings (reorderCategories sets it, addCategory
    // appends after the largest). So the rows come grouped by fis1 and fis2, with siblings in the
    // user's order and ties broken by id.
    if (!m_conn->query(QStringLiteral("SELECT id, pid, fname, fis1, fis2, version FROM fl "
                                      "ORDER BY fis1, fis2, pid, id"),
                       {}, &rows, &e)) {
        return fail(e, error);
    }
    QList<Category> categories;
    QHash<qint64, qint64> versions;
    categories.reserve(rows.count());
    for (int r = 0; r < rows.count(); ++r) {
        Category c;
        c.id = rows.int64(r, 0);
        c.pid = rows.int64(r, 1);
        c.name = rows.text(r, 2);
        c.fis1 = rows.int64(r, 3);
        c.fis2 = rows.int64(r, 4);
        versions.insert(c.id, rows.int64(r, 5));
        categories.append(c);
    }
    // The lists are replaced only after every row has been read, so a failed query leaves the
    // previous ones in place.
    m_categories = categories;
    m_categoryVersions = versions;
    m_names.assign(categories);
    return true;
}

bool ServerCollection::readDictionary(StoreError* error)
{
    if (notOpen(error))
        return false;
    QStringList columns;
    for (int i = 0; i < 16; ++i)
        columns.append(QStringLiteral("dw%1").arg(i));
    // Only the row with the highest id is used. Its texts dw0 to dw15 are result columns 2 to 17.
    const QString select = QStringLiteral("SELECT id, version, %1 FROM dw ORDER BY id DESC LIMIT 1")
                               .arg(columns.join(','));
    ServerRows rows;
    StoreError e;
    bool ok = m_conn->query(select, {}, &rows, &e);
    // The first client that may write adds the row of empty texts.
    if (ok && rows.count() == 0 && m_canWrite)
        ok = m_conn->query(QStringLiteral("INSERT INTO dw DEFAULT VALUES"), {}, &e) &&
             m_conn->query(select, {}, &rows, &e);
    // Any of the three queries failing ends up here, with the first error in e.
    if (!ok) {
        return fail(e, error);
    }
    QStringList texts;
    for (int i = 0; i < 16; ++i)
        texts.append(rows.count() ? rows.text(0, 2 + i) : QString());
    m_dictionaryId = rows.count() ? rows.int64(0, 0) : 0;
    m_dictionaryVersion = rows.count() ? rows.int64(0, 1) : 0;
    m_dictionary = texts;
    return true;
}

void ServerCollection::holdNotices(bool hold)
{
    // While notices are held, other clients' changes are only recorded in m_heldNotices. Releasing
    // them replays each kind once: one category read, one dictionary read, and one itemsChanged.
    m_held = hold;
    if (hold)
        return;
    // m_heldNotices is emptied before the replay, and m_held is already false, so notices that
    // arrive during the replay go straight through.
    const Held held = std::exchange(m_heldNotices, Held());
    if (held.categories)
        otherCategories();
    if (held.dictionary)
        otherDictionary();
    if (held.anyItem)
        Q_EMIT itemsChanged({});
    else if (!held.items.isEmpty())
        Q_EMIT itemsChanged(held.items);
}

void ServerCollection::otherItems(const QList<qint64>& ids)
{
    if (!m_held) {
        Q_EMIT itemsChanged(ids);
        return;
    }
    // An empty list means any item, and once anyItem is set, ids are no longer collected. More
    // than 500 ids collapse into anyItem: for example, 300 ids and then 250 ids give 550, which
    // becomes a single itemsChanged({}) on release.
    m_heldNotices.anyItem = m_heldNotices.anyItem || ids.isEmpty();
    if (!m_heldNotices.anyItem)
        m_heldNotices.items += ids;
    if (m_heldNotices.items.size() > 500) {
        m_heldNotices.anyItem = true;
        m_heldNotices.items.clear();
    }
}

void ServerCollection::otherCategories()
{
    if (m_held) {
        m_heldNotices.categories = true;
        return;
    }
    StoreError error;
    // A change made by another client emits both categoriesChanged and categoriesChangedElsewhere.
    // A failed read is only logged, and the cached categories stay.
    if (readCategories(&error)) {
        Q_EMIT categoriesChanged();
        Q_EMIT categoriesChangedElsewhere();
    } else {
        qCWarning(lcStore) << "categories not read again:" << error.description();
    }
}

void ServerCollection::otherDictionary()
{
    if (m_held) {
        m_heldNotices.dictionary = true;
        return;
    }
    StoreError error;
    if (readDictionary(&error))
        Q_EMIT dictionaryChanged();
    else
        qCWarning(lcStore) << "dictionary not read again:" << error.description();
}

bool ServerCollection::load(qint64 id, Item* out, qint64* version, StoreError* error)
{
    if (notOpen(error))
        return false;
    StoreError e;
    if (!loadItem(*m_conn, id, out, version, &e)) {
        // A deleted row is reported directly, without going through fail().
        if (e.isRowDeleted()) {
            e.reportTo(error);
            return false;
        }
        return fail(e, error);
    }
    return true;
}

bool ServerCollection::loadItem(ServerConnection& conn, qint64 id, Item* out, qint64* version,
                                StoreError* error)
{
    ServerRows rows;
    // The columns come in itemColumns order, then del, then version. With 17 item columns, del is
    // result column 17 and version is column 18.
    if (!conn.query(QStringLiteral("SELECT %1, del, version FROM cp WHERE id = $1")
                        .arg(itemColumns().join(',')),
                    {id}, &rows, error))
        return false;
    if (rows.count() == 0) {
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    Item item;
    item.id = id;
    const QStringList& columns = itemColumns();
    for (int c = 0; c < columns.size(); ++c)
        item.setText(columns[c], rows.text(0, c));
    item.del = rows.int64(0, int(columns.size()));
    *out = item;
    // version may be null when the caller does not need it.
    if (version)
        *version = rows.int64(0, int(columns.size()) + 1);
    return true;
}

bool ServerCollection::insertItem(ServerConnection& conn, const Item& item, qint64* newId,
                                  qint64* version, StoreError* error)
{
    QStringList places;
    // One placeholder per column, $1 to $17, matched in order to itemValues.
    for (int i = 1; i <= itemColumns().size(); ++i)
        places.append(QStringLiteral("$%1").arg(i));
    ServerRows rows;
    // The server assigns both the id and the starting version and returns them.
    if (!conn.query(QStringLiteral("INSERT INTO cp (%1) VALUES (%2) RETURNING id, version")
                        .arg(itemColumns().join(','), places.join(',')),
                    itemValues(item), &rows, error))
        return false;
    *newId = rows.int64(0, 0);
    *version = rows.int64(0, 1);
    return true;
}

bool ServerCollection::add(const Item& item, qint64* newId, qint64* version, StoreError* error)
{
    ItemWrite write;
    write.item = item;
    return writeItem(write, newId, version, error);
}

bool ServerCollection::updateItem(ServerConnection& conn, const Item& item, qint64 version,
                                  qint64* newVersion, StoreError* error)
{
    QStringList sets;
    const QStringList& columns = itemColumns();
    // Placeholders start at $3 because $1 is the id and $2 the expected version, so name is $3 and
    // fj is $19.
    for (int i = 0; i < columns.size(); ++i)
        sets.append(QStringLiteral("%1 = $%2").arg(columns[i]).arg(i + 3));
    QVariantList values = {item.id, version};
    values += itemValues(item);
    ServerRows rows;
    // del = 0 keeps deleted items from being updated. Since whyUnchanged checks only whether the
    // row exists, a row that is marked deleted is reported as a Conflict.
    if (!conn.query(QStringLiteral("UPDATE cp SET %1 WHERE id = $1 AND version = $2 AND del = 0 "
                                   "RETURNING version")
                        .arg(sets.join(',')),
                    values, &rows, error))
        return false;
    if (rows.count() == 0) {
        whyUnchanged(conn, "cp", item.id).reportTo(error);
        return false;
    }
    *newVersion = rows.int64(0, 0);
    return true;
}

bool ServerCollection::save(const Item& item, qint64 version, qint64* newVersion, StoreError* error)
{
    ItemWrite write;
    write.item = item;
    // Updates the item by its own id; the id written back by writeItem is discarded.
    write.adding = false;
    write.version = version;
    qint64 id = 0;
    return writeItem(write, &id, newVersion, error);
}

bool ServerCollection::writeItem(const ItemWrite& write, qint64* id, qint64* version,
                                 StoreError* error)
{
    if (notOpen(error))
        return false;
    qint64 rowId = write.item.id;
    qint64 rowVersion = 0;
    StoreError e;
    // Without files the row is one statement; with files, the row, the
    // files and the list naming them commit together.
    const auto writeRow = [&](StoreError* e) {
        return write.adding ? insertItem(*m_conn, write.item, &rowId, &rowVersion, e)
                            : updateItem(*m_conn, write.item, write.version, &rowVersion, e);
    };
    bool ok = false;
    // With no attach callback, the row is written by a single statement, outside any transaction.
    if (!write.attach) {
        ok = writeRow(&e);
    } else if (m_conn->begin(&e)) {
        QString fj;
        QList<QPair<QString, QString>> files;
        // The callback receives the row id (the new one when adding) and fills in fj and the
        // (stored name, local path) pairs. Each upload then runs inside this transaction, so
        // upload neither commits nor rolls back itself.
        ok = writeRow(&e) && write.attach(rowId, &fj, &files, &e);
        for (qsizetype i = 0; ok && i < files.size(); ++i)
            ok = ServerAttachmentStore::upload(*m_conn, files[i].first, files[i].second, &e);
        ServerRows rows;
        // fj is written last, and its UPDATE must touch exactly one row. The version it returns is
        // the one handed back, because this UPDATE follows the row write.
        ok = ok &&
             m_conn->query(QStringLiteral("UPDATE cp SET fj = $2 WHERE id = $1 RETURNING version"),
                           {rowId, fj}, &rows, &e) &&
             rows.count() == 1 && m_conn->commit(&e);
        if (ok)
            rowVersion = rows.int64(0, 0);
        else
            m_conn->rollback();
    }
    if (!ok) {
        // Failures that set no error, such as the fj UPDATE touching no row, are reported as
        // RowDeleted.
        if (!e.isError())
            e = StoreError::rowDeleted();
        return fail(e, error);
    }
    if (id)
        *id = rowId;
    if (version)
        *version = rowVersion;
    // This client's own writes also emit itemsChanged, with the one id.
    Q_EMIT itemsChanged({rowId});
    return true;
}

bool ServerCollection::remove(qint64 id, qint64 version, StoreError* error)
{
    if (notOpen(error))
        return false;
    // The row and the attachments it names go in one statement.
    ServerRows rows;
    StoreError e;
    // The DELETE returns the row's fj, which is split on '|' into stored names, and each
    // attachment row with one of those names is deleted. There is no del = 0 condition here,
    // unlike in updateItem.
    if (!m_conn->query(
            QStringLiteral(
                "WITH gone AS (DELETE FROM cp WHERE id = $1 AND version = $2 RETURNING fj), "
                "files AS (DELETE FROM attachment WHERE name IN "
                "(SELECT unnest(string_to_array(fj, '|')) FROM gone) RETURNING 1) "
                "SELECT count(*) FROM gone"),
            {id, version}, &rows, &e)) {
        return fail(e, error);
    }
    // count(*) yields exactly one row, holding 0 when the id and version matched nothing.
    if (rows.int64(0, 0) == 0) {
        whyUnchanged(*m_conn, "cp", id).reportTo(error);
        return false;
    }
    Q_EMIT itemsChanged({id});
    return true;
}

bool ServerCollection::removeAttachment(qint64 id, qint64 version, const QString& storedName,
                                        const QString& fj, qint64* newVersion, StoreError* error)
{
    if (notOpen(error))
        return false;
    ServerRows rows;
    StoreError e;
    // The attachment row is deleted only if the cp update matched (EXISTS over listed), so a stale
    // version removes no file. fj is the new list supplied by the caller.
    if (!m_conn->query(
            QStringLiteral("WITH listed AS (UPDATE cp SET fj = $3 WHERE id = $1 AND version = $2 "
                           "AND del = 0 RETURNING version), "
                           "gone AS (DELETE FROM attachment WHERE name = $4 AND EXISTS "
                           "(SELECT 1 FROM listed) RETURNING 1) "
                           "SELECT version FROM listed"),
            {id, version, fj, storedName}, &rows, &e))
        return fail(e, error);
    if (rows.count() == 0) {
        whyUnchanged(*m_conn, "cp", id).reportTo(error);
        return false;
    }
    if (newVersion)
        *newVersion = rows.int64(0, 0);
    Q_EMIT itemsChanged({id});
    return true;
}

bool ServerCollection::addCategory(const QString& name, qint64 fis1, qint64 fis2, qint64* newId,
                                   StoreError* error)
{
    if (notOpen(error))
        return false;
    qint64 id = 0;
    const bool ok = writeCategories(
        [&](StoreError* e) {
            ServerRows rows;
            // Names are compared without case among siblings, meaning rows with the same fis1 and
            // fis2.
            if (!m_conn->query(QStringLiteral("SELECT 1 FROM fl WHERE fis1 = $1 AND fis2 = $2 AND "
                                              "lower(fname) = lower($3)"),
                               {fis1, fis2, name}, &rows, e))
                return false;
            if (rows.count()) {
                conflictWith(QStringLiteral("同级中已有同名分类")).reportTo(e);
                return false;
            }
            // The category above is still there.
            const qint64 parent = fis2 > 0 ? fis2 : fis1;
            if (parent > 0) {
                if (!m_conn->query(QStringLiteral("SELECT 1 FROM fl WHERE id = $1"), {parent},
                                   &rows, e))
                    return false;
                if (rows.count() == 0) {
                    StoreError::rowDeleted().reportTo(e);
                    return false;
                }
            }
            // The new category is placed after its siblings: with pids 1 to 4 it gets 5, and the
            // first child of a parent gets 1 through coalesce.
            if (!m_conn->query(QStringLiteral("INSERT INTO fl (pid, fname, fis1, fis2) SELECT "
                                              "coalesce(max(pid), 0) + 1, $3, $1, $2 FROM fl "
                                              "WHERE fis1 = $1 AND fis2 = $2 RETURNING id"),
                               {fis1, fis2, name}, &rows, e))
                return false;
            id = rows.int64(0, 0);
            return true;
        },
        error);
    if (ok && newId)
        *newId = id;
    return ok;
}

bool ServerCollection::renameCategory(qint64 id, qint64 version, const QString& name,
                                      StoreError* error)
{
    if (notOpen(error))
        return false;
    const bool ok = writeCategories(
        [&](StoreError* e) {
            ServerRows rows;
            // The self-join finds siblings of category id, other than itself, that already have
            // the name. A missing id matches nothing here, and the UPDATE below then reports it.
            if (!m_conn->query(QStringLiteral("SELECT 1 FROM fl AS s JOIN fl AS c ON c.id = $1 "
                                              "WHERE s.fis1 = c.fis1 AND s.fis2 = c.fis2 AND "
                                              "s.id <> c.id AND lower(s.fname) = lower($2)"),
                               {id, name}, &rows, e))
                return false;
            if (rows.count()) {
                conflictWith(QStringLiteral("同级中已有同名分类")).reportTo(e);
                return false;
            }
            if (!m_conn->query(QStringLiteral("UPDATE fl SET fname = $3 WHERE id = $1 AND "
                                              "version = $2"),
                               {id, version, name}, &rows, e))
                return false;
            // changed() counts the rows the UPDATE touched; 0 means the id or version did not
            // match.
            if (rows.changed() == 0) {
                whyUnchanged(*m_conn, "fl", id).reportTo(e);
                return false;
            }
            return true;
        },
        error);
    return ok;
}

bool ServerCollection::removeCategory(qint64 id, qint64 version, StoreError* error)
{
    if (notOpen(error))
        return false;
    const bool ok = writeCategories(
        [&](StoreError* e) {
            ServerRows rows;
            // Removal is refused while any category has this id as its fis1 or fis2, or any cp
            // row, deleted or not, uses it in f1, f2 or f3.
            if (!m_conn->query(
                    QStringLiteral("SELECT EXISTS (SELECT 1 FROM fl WHERE fis1 = $1 OR "
                                   "fis2 = $1) OR EXISTS (SELECT 1 FROM cp WHERE f1 = $1 "
                                   "OR f2 = $1 OR f3 = $1)"),
                    {id}, &rows, e))
                return false;
            if (rows.text(0, 0) == QLatin1String("t")) {
                conflictWith(QStringLiteral("分类下已有子分类或藏品")).reportTo(e);
                return false;
            }
            if (!m_conn->query(QStringLiteral("DELETE FROM fl WHERE id = $1 AND version = $2"),
                               {id, version}, &rows, e))
                return false;
            if (rows.changed() == 0) {
                whyUnchanged(*m_conn, "fl", id).reportTo(e);
                return false;
            }
            return true;
        },
        error);
    return ok;
}

bool ServerCollection::reorderCategories(qint64 fis1, qint64 fis2, const QList<qint64>& orderedIds,
                                         StoreError* error)
{
    QStringList ids;
    for (qint64 id : orderedIds)
        ids.append(QString::number(id));
    // Builds an array literal such as "{3,1,2}", which is sent as text and cast to bigint[] by the
    // SQL.
    const QString array = QStringLiteral("{") + ids.join(',') + QStringLiteral("}");
    return writeCategories(
        [&](StoreError* e) {
            ServerRows rows;
            // The siblings must be exactly those the user ordered.
            if (!m_conn->query(
                    QStringLiteral("SELECT coalesce(array_agg(id ORDER BY id), '{}') = "
                                   "(SELECT coalesce(array_agg(x ORDER BY x), '{}') FROM "
                                   "unnest($3::bigint[]) AS x) FROM fl WHERE fis1 = $1 "
                                   "AND fis2 = $2"),
                    {fis1, fis2, array}, &rows, e))
                return false;
            // Both sides are compared sorted: siblings {1,2,3} and an order of {3,1,2} agree. A
            // missing, extra or repeated id makes them differ, which is reported as a Conflict.
            if (rows.text(0, 0) != QLatin1String("t")) {
                conflictWith(QStringLiteral("同级分类已被其他编目员改动")).reportTo(e);
                return false;
            }
            // pid becomes the 1-based position in the list; for {3,1,2}, category 3 gets 1,
            // category 1 gets 2 and category 2 gets 3. Rows already at their position are not
            // touched.
            return m_conn->query(QStringLiteral("UPDATE fl SET pid = o.n FROM unnest($1::bigint[]) "
                                                "WITH ORDINALITY AS o (id, n) WHERE fl.id = o.id "
                                                "AND fl.pid <> o.n"),
                                 {array}, e);
        },
        error);
}

bool ServerCollection::writeDictionary(int column, const QString& text, StoreError* error)
{
    if (notOpen(error))
        return false;
    // column must be 0 to 15. It is formatted into the SQL only after this check. Without a
    // dictionary row there is nothing to update, and that is reported as RowDeleted.
    if (column < 0 || column >= 16 || m_dictionaryId == 0) {
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    // Only this text must be unchanged: two cataloguers may edit different lists.
    ServerRows rows;
    StoreError e;
    // The update matches only if the column still holds the text this client last read, so changes
    // another client made to other columns do not block it.
    if (!m_conn->query(QStringLiteral("UPDATE dw SET dw%1 = $1 WHERE id = $2 AND dw%1 = $3 "
                                      "RETURNING version")
                           .arg(column),
                       {text, m_dictionaryId, m_dictionary.value(column)}, &rows, &e)) {
        return fail(e, error);
    }
    if (rows.count() == 0) {
        whyUnchanged(*m_conn, "dw", m_dictionaryId).reportTo(error);
        return false;
    }
    // Only this column is updated locally, and the version is taken from RETURNING; other columns
    // change only when the dictionary is read again.
    m_dictionary[column] = text;
    m_dictionaryVersion = rows.int64(0, 0);
    Q_EMIT dictionaryChanged();
    return true;
}
