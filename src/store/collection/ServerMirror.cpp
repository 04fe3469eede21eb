#include "store/collection/ServerMirror.h"

#include "store/attachments/StorePaths.h"
#include "store/collection/Collection.h"
#include "store/collection/CollectionWrite.h"
#include "store/copies/CollectionTransfer.h"
#include "store/database/Database.h"
#include "store/database/DictionaryTable.h"
#include "store/database/SearchIndex.h"
#include "store/model/AttachmentList.h"
#include "store/model/StoreLog.h"
#include "store/server/ServerAttachmentStore.h"
#include "store/server/ServerConnection.h"
#include "store/server/ServerSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

constexpr int FetchRows = 20000;
// Ids per range when the copy is compared with the server.
constexpr qint64 RangeIds = 1024;
constexpr int IdsPerRequest = 1000;
// More changed items than this are announced as "any item".
constexpr int NamedItemsLimit = 500;

QString idArray(const QList<qint64>& ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (const qint64 id : ids)
        texts.append(QString::number(id));
    return QLatin1Char('{') + texts.join(QLatin1Char(',')) + QLatin1Char('}');
}

bool run(Statement& s, StoreError* error)
{
    if (s.exec() && s.reset())
        return true;
    s.storeError().reportTo(error);
    return false;
}

void removeCopy(const QString& path)
{
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    QDir(StorePaths::attachmentFolder(path)).removeRecursively();
}

bool readChangeCounter(ServerConnection& conn, qint64* changes, StoreError* error)
{
    ServerRows counter;
    StoreError e;
    if (!conn.query(QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END "
                                   "FROM xiulan_changes"),
                    {}, &counter, &e)) {
        e.reportTo(error);
        return false;
    }
    *changes = counter.int64(0, 0);
    return true;
}

// Where the server's change counter stood when the copy was last in step;
// -1 not known.
qint64 changesInStep(Database& copy)
{
    Statement stored(copy, QStringLiteral("SELECT changes FROM xiulan_copy_of"));
    return stored.next() ? stored.int64(0) : -1;
}

void markInStep(Database& copy, qint64 changes)
{
    Statement mark(copy, QStringLiteral("UPDATE xiulan_copy_of SET changes = ?"));
    mark.bind(1, changes);
    if (!mark.exec())
        qCWarning(lcStore) << "copy's counter not kept:" << mark.storeError().description();
}

// The items in which the working copy and the server differ, found in one
// snapshot of the server. The ids fall into ranges of RangeIds; a range
// whose count and sums of versions agree on both sides is in step. Only the
// ranges that differ are compared id by id: whatever differs, is new or is
// gone is fetched.
class CopyComparison {
public:
    CopyComparison(ServerConnection& conn, Database& copy) : m_conn(conn), m_copy(copy) {}

    // since: where the change counter stood when the copy was last in step,
    // on a server that keeps each item's change number; -1 compares all.
    bool run(qint64 since, StoreError* error);
    const QList<qint64>& differing() const { return m_differing; }
    // Every number up to the counter was drawn before the snapshot; when no
    // writer was still at work in it, they all are in it, and the counter
    // may stand for the copy once it has what differs.
    bool quiet() const { return m_quiet; }

private:
    bool readQuiet(StoreError* error);
    bool changedSince(qint64 since, StoreError* error);
    bool byRanges(StoreError* error);
    bool differingRanges(QList<qint64>* ranges, StoreError* error);
    bool compareRange(qint64 range, const ServerRows& theirs, int* at, Statement& mine,
                      StoreError* error);

    ServerConnection& m_conn;
    Database& m_copy;
    QList<qint64> m_differing;
    bool m_quiet = false;
};

bool CopyComparison::run(qint64 since, StoreError* error)
{
    StoreError e;
    const bool compared = m_conn.begin(&e, ServerConnection::Isolation::RepeatableReadOnly) &&
                          readQuiet(&e) && (since >= 0 ? changedSince(since, &e) : byRanges(&e));
    m_conn.rollback();
    if (!compared)
        e.reportTo(error);
    return compared;
}

// Inside the snapshot: no writer at work in it.
bool CopyComparison::readQuiet(StoreError* error)
{
    ServerRows writers;
    if (!m_conn.query(QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM "
                                     "pg_snapshot_xip(pg_current_snapshot()))"),
                      {}, &writers, error))
        return false;
    m_quiet = writers.text(0, 0) == QLatin1String("t");
    return true;
}

bool CopyComparison::changedSince(qint64 since, StoreError* error)
{
    ServerRows rows;
    if (!m_conn.query(QStringLiteral("SELECT id, version FROM cp WHERE changed > $1 UNION ALL "
                                     "SELECT g.id, -1 FROM xiulan_gone AS g WHERE g.changed > $1 "
                                     "AND NOT EXISTS (SELECT 1 FROM cp WHERE cp.id = g.id)"),
                      {since}, &rows, error))
        return false;
    Statement mine(m_copy, QStringLiteral("SELECT version FROM xiulan_copy_version WHERE id = ?"));
    for (int r = 0; r < rows.count(); ++r) {
        mine.bind(1, rows.int64(r, 0));
        const qint64 held = mine.next() ? mine.int64(0) : -1;
        mine.reset();
        if (held != rows.int64(r, 1))
            m_differing.append(rows.int64(r, 0));
    }
    return true;
}

bool CopyComparison::byRanges(StoreError* error)
{
    QList<qint64> ranges;
    if (!differingRanges(&ranges, error))
        return false;
    if (ranges.isEmpty())
        return true;
    ServerRows rows;
    // Each range read by the key, not the whole table scanned again.
    if (!m_conn.query(QStringLiteral("SELECT c.id, c.version FROM unnest($1::bigint[]) AS r "
                                     "JOIN cp AS c ON c.id BETWEEN r * %1 AND r * %1 + %2 "
                                     "ORDER BY c.id")
                          .arg(RangeIds)
                          .arg(RangeIds - 1),
                      {idArray(ranges)}, &rows, error))
        return false;
    Statement mine(m_copy, QStringLiteral("SELECT c.id, coalesce(v.version, -1) FROM cp c "
                                          "LEFT JOIN xiulan_copy_version v ON v.id = c.id "
                                          "WHERE c.id BETWEEN ? AND ? ORDER BY c.id"));
    int at = 0;
    for (const qint64 range : std::as_const(ranges)) {
        if (!compareRange(range, rows, &at, mine, error))
            return false;
    }
    return true;
}

// The ranges whose counts or sums differ, in order.
bool CopyComparison::differingRanges(QList<qint64>* ranges, StoreError* error)
{
    // Sums of four-byte integers keep the server's aggregate cheap.
    ServerRows sums;
    if (!m_conn.query(QStringLiteral("SELECT id / %1, count(*), sum(version::int), "
                                     "sum((id % %1)::int * version::int) FROM cp "
                                     "GROUP BY 1")
                          .arg(RangeIds),
                      {}, &sums, error))
        return false;
    QHash<qint64, QString> theirs;
    for (int r = 0; r < sums.count(); ++r)
        theirs.insert(sums.int64(r, 0), sums.text(r, 1) + QLatin1Char(':') + sums.text(r, 2) +
                                            QLatin1Char(':') + sums.text(r, 3));
    // Every row of the copy has its version beside it (both are written
    // in one transaction), so the versions alone stand for the rows.
    Statement local(m_copy, QStringLiteral("SELECT id / %1, count(*), sum(version), "
                                           "sum((id % %1) * version) FROM xiulan_copy_version "
                                           "GROUP BY 1 ORDER BY 1")
                                .arg(RangeIds));
    while (local.next()) {
        const qint64 range = local.int64(0);
        const QString mine =
            local.text(1) + QLatin1Char(':') + local.text(2) + QLatin1Char(':') + local.text(3);
        if (theirs.take(range) != mine)
            ranges->append(range);
    }
    if (local.storeError().isError()) {
        local.storeError().reportTo(error);
        return false;
    }
    *ranges += theirs.keys();
    std::sort(ranges->begin(), ranges->end());
    return true;
}

// One range id by id: the server's rows of it from *at on (ordered by id)
// against the copy's.
bool CopyComparison::compareRange(qint64 range, const ServerRows& theirs, int* at, Statement& mine,
                                  StoreError* error)
{
    mine.bind(1, range * RangeIds);
    mine.bind(2, range * RangeIds + RangeIds - 1);
    bool more = mine.next();
    for (int& r = *at; r < theirs.count() && theirs.int64(r, 0) / RangeIds == range; ++r) {
        const qint64 id = theirs.int64(r, 0);
        while (more && mine.int64(0) < id) {
            m_differing.append(mine.int64(0));
            more = mine.next();
        }
        if (more && mine.int64(0) == id) {
            if (mine.int64(1) != theirs.int64(r, 1))
                m_differing.append(id);
            more = mine.next();
        } else {
            m_differing.append(id);
        }
    }
    for (; more; more = mine.next())
        m_differing.append(mine.int64(0));
    if (mine.storeError().isError()) {
        mine.storeError().reportTo(error);
        return false;
    }
    mine.reset();
    return true;
}
} // namespace

ServerMirror::ServerMirror(Collection& copy, QObject* parent) : QObject(parent), m_copy(copy) {}

ServerMirror::~ServerMirror() = default;

QString ServerMirror::identity(StoreError* error)
{
    // The database itself (its oid) and the transaction that made its
    // tables: a collection uploaded again is another collection.
    ServerRows rows;
    if (!m_server->connection()->query(
            QStringLiteral("SELECT (SELECT oid FROM pg_database WHERE datname = "
                           "current_database())::text || ':' || xmin::text "
                           "FROM xiulan_meta WHERE key = 'schema_version'"),
            {}, &rows, error))
        return {};
    return m_server->address().display() + QLatin1Char('#') + rows.text(0, 0);
}

bool ServerMirror::prepare(const ServerAddress& address, const QString& password,
                           const QString& copyPath, const QString& emptyCollection,
                           const Progress& progress, std::unique_ptr<Database>* db,
                           StoreError* error)
{
    m_server = new ServerCollection(this);
    connect(m_server, &ServerCollection::itemsChanged, this, &ServerMirror::serverItemsChanged);
    connect(m_server, &ServerCollection::categoriesChanged, this,
            &ServerMirror::serverCategoriesChanged);
    connect(m_server, &ServerCollection::dictionaryChanged, this,
            &ServerMirror::serverDictionaryChanged);
    connect(m_server, &ServerCollection::connectionLost, this, &ServerMirror::connectionLost);
    connect(m_server, &ServerCollection::categoriesChangedElsewhere, this, [this] {
        if (m_started)
            Q_EMIT categoriesChangedElsewhere();
    });
    if (!m_server->open(address, password, error))
        return false;
    const QString key = identity(error);
    if (key.isEmpty())
        return false;
    ServerRows counter;
    if (!m_server->connection()->query(
            QStringLiteral("SELECT to_regclass('xiulan_changes') IS NOT NULL, "
                           "to_regclass('xiulan_gone') IS NOT NULL"),
            {}, &counter, error))
        return false;
    m_hasCounter = counter.text(0, 0) == QLatin1String("t");
    m_hasLog = m_hasCounter && counter.text(0, 1) == QLatin1String("t");

    // A copy of this very collection is kept and brought up to date;
    // anything else under the name is made again.
    if (QFileInfo::exists(copyPath)) {
        StoreError e;
        std::unique_ptr<Database> old = Database::open(copyPath, &e);
        if (old) {
            Statement s(*old, QStringLiteral("SELECT key, changes FROM xiulan_copy_of"));
            if (s.next() && s.text(0) == key) {
                s.reset();
                *db = std::move(old);
                return true;
            }
        }
        old.reset();
        qCInfo(lcStore) << "working copy made again:" << copyPath;
    }
    // Also what a copy killed while it was made left behind: it is only a copy.
    removeCopy(copyPath);
    QDir().mkpath(QFileInfo(copyPath).absolutePath());
    const auto versions = [&key](Database& file, ServerConnection& conn, StoreError* e) {
        // changes: where the server's change counter stood when the copy was
        // last found in step (-1: not known).
        if (!file.exec(QStringLiteral("CREATE TABLE xiulan_copy_of (key TEXT NOT NULL, "
                                      "changes INTEGER NOT NULL DEFAULT -1)"),
                       e) ||
            !file.exec(QStringLiteral("CREATE TABLE xiulan_copy_version (id INTEGER PRIMARY KEY, "
                                      "version INTEGER NOT NULL)"),
                       e))
            return false;
        Statement of(file, QStringLiteral("INSERT INTO xiulan_copy_of (key) VALUES (?)"));
        of.bind(1, key);
        if (!run(of, e))
            return false;
        if (!conn.exec(QStringLiteral("DECLARE versions NO SCROLL CURSOR FOR "
                                      "SELECT id, version FROM cp ORDER BY id"),
                       e))
            return false;
        Statement insert(
            file, QStringLiteral("INSERT INTO xiulan_copy_version (id, version) VALUES (?, ?)"));
        for (;;) {
            ServerRows rows;
            if (!conn.query(QStringLiteral("FETCH %1 FROM versions").arg(FetchRows), {}, &rows, e))
                return false;
            for (int r = 0; r < rows.count(); ++r) {
                insert.bind(1, rows.int64(r, 0));
                insert.bind(2, rows.int64(r, 1));
                if (!run(insert, e))
                    return false;
            }
            if (rows.count() < FetchRows)
                break;
        }
        return conn.exec(QStringLiteral("CLOSE versions"), e);
    };
    if (!CollectionTransfer::download(*m_server->connection(), emptyCollection, copyPath, progress,
                                      nullptr, error, versions))
        return false;
    *db = Database::open(copyPath, error);
    return *db != nullptr;
}

bool ServerMirror::start(StoreError* error)
{
    m_started = true;
    return writeCategories(error) && writeDictionary(error) && catchUp(error);
}

qint64 ServerMirror::version(qint64 id) const
{
    Database* db = m_copy.database();
    if (!db)
        return 0;
    Statement s(*db, QStringLiteral("SELECT version FROM xiulan_copy_version WHERE id = ?"));
    s.bind(1, id);
    return s.next() ? s.int64(0) : 0;
}

bool ServerMirror::pull(const QList<qint64>& ids, StoreError* error)
{
    return ids.isEmpty() ? catchUp(error) : fetch(ids, error);
}

bool ServerMirror::catchUp(StoreError* error)
{
    Database* db = m_copy.database();
    if (!db) {
        StoreError::notOpen().reportTo(error);
        return false;
    }
    ServerConnection& conn = *m_server->connection();
    // Nothing was changed since the copy was last in step when the server's
    // change counter still stands where it stood then: one read.
    // A collection uploaded before the counter was made has none: it is
    // compared every time.
    qint64 changes = -1;
    if (m_hasCounter && !readChangeCounter(conn, &changes, error))
        return false;
    const qint64 inStep = changesInStep(*db);
    if (changes >= 0 && inStep == changes)
        return true;
    // Where the server keeps each item's change number, only the items
    // written or deleted since the copy was last in step are read.
    const bool byLog = m_hasLog && inStep >= 0;
    CopyComparison comparison(conn, *db);
    if (!comparison.run(byLog ? inStep : -1, error))
        return false;
    if (!comparison.differing().isEmpty() && !fetch(comparison.differing(), error))
        return false;
    // A writer still at work may hold numbers below the counter: the copy
    // then stays at the number it was last in step with.
    markInStep(*db, comparison.quiet() ? changes : (byLog ? inStep : -1));
    return true;
}

bool ServerMirror::fetch(const QList<qint64>& ids, StoreError* error)
{
    Database* db = m_copy.database();
    ServerConnection* conn = m_server->connection();
    if (!db || !conn) {
        StoreError::notOpen().reportTo(error);
        return false;
    }
    const QString dataPath = m_copy.path();
    QSet<QString> oldNames;
    QSet<QString> newNames;
    StoreError e;
    const auto write = [&](CollectionWrite& w) {
        Database& copy = w.db();
        Statement oldList(copy, QStringLiteral("SELECT fj FROM cp WHERE id = ?"));
        Statement removeRow(copy, QStringLiteral("DELETE FROM cp WHERE id = ?"));
        Statement removeVersion(copy,
                                QStringLiteral("DELETE FROM xiulan_copy_version WHERE id = ?"));
        QStringList marks;
        for (int c = 0; c < ServerSchema::ItemColumnCount; ++c)
            marks.append(QStringLiteral("?"));
        Statement insert(copy, QStringLiteral("INSERT INTO cp (%1) VALUES (%2)")
                                   .arg(QLatin1String(ServerSchema::ItemColumns), marks.join(',')));
        Statement insertVersion(
            copy, QStringLiteral("INSERT INTO xiulan_copy_version (id, version) VALUES (?, ?)"));
        // Many rows (another's import) are indexed in bulk at the end, as an
        // import into a file is, not row by row.
        bool suspended = false;
        qint64 lastBefore = 0;
        QList<qint64> reindexed;
        if (ids.size() > NamedItemsLimit) {
            if (!SearchIndex::suspend(copy, &suspended, &e))
                return false;
            Statement last(copy, QStringLiteral("SELECT coalesce(max(id), 0) FROM cp"));
            if (suspended && last.next())
                lastBefore = last.int64(0);
        }
        for (qsizetype start = 0; start < ids.size(); start += IdsPerRequest) {
            const QList<qint64> batch = ids.mid(start, IdsPerRequest);
            ServerRows rows;
            if (!conn->query(
                    QStringLiteral("SELECT %1, version FROM cp WHERE id = ANY($1::bigint[])")
                        .arg(QLatin1String(ServerSchema::ItemColumns)),
                    {idArray(batch)}, &rows, &e))
                return false;
            for (const qint64 id : batch) {
                oldList.bind(1, id);
                const bool held = oldList.next();
                if (held) {
                    const AttachmentList names = AttachmentList::parse(oldList.text(0));
                    for (const QString& name : names.entries())
                        oldNames.insert(name);
                }
                oldList.reset();
                if (held && suspended && !SearchIndex::unindex(copy, id, &e))
                    return false;
                removeRow.bind(1, id);
                removeVersion.bind(1, id);
                if (!run(removeRow, &e) || !run(removeVersion, &e))
                    return false;
            }
            for (int r = 0; r < rows.count(); ++r) {
                for (int c = 0; c < ServerSchema::ItemColumnCount; ++c)
                    insert.bind(c + 1, rows.text(r, c));
                insertVersion.bind(1, rows.int64(r, 0));
                insertVersion.bind(2, rows.int64(r, ServerSchema::ItemColumnCount));
                if (!run(insert, &e) || !run(insertVersion, &e))
                    return false;
                if (suspended && rows.int64(r, 0) <= lastBefore)
                    reindexed.append(rows.int64(r, 0));
                const AttachmentList names = AttachmentList::parse(rows.text(r, 17));
                for (const QString& name : names.entries())
                    newNames.insert(name);
            }
        }
        if (suspended && !SearchIndex::resume(
                             copy, lastBefore, reindexed, [](qint64, qint64) { return true; }, &e))
            return false;
        if (ids.size() > NamedItemsLimit)
            w.anyItemChanged();
        else
            for (const qint64 id : ids)
                w.itemChanged(id);
        return true;
    };
    {
        CollectionWrite w(m_copy);
        if (!w.isActive() || !write(w) || !w.commit(&e)) {
            (e.isError() ? e : w.error()).reportTo(error);
            if (!conn->isConnected())
                Q_EMIT connectionLost();
            return false;
        }
    }
    // The files: those the copy lacks or holds otherwise than the server
    // come from it, those no list names any more go.
    for (const QString& name : std::as_const(oldNames)) {
        if (newNames.contains(name))
            continue;
        const QString path = StorePaths::attachmentPath(dataPath, name);
        if (!path.isEmpty())
            QFile::remove(path);
    }
    if (newNames.isEmpty())
        return true;
    ServerRows sizes;
    if (!conn->query(QStringLiteral("SELECT name, size, sha256 FROM attachment WHERE name = "
                                    "ANY(string_to_array($1, '|'))"),
                     {QStringList(newNames.begin(), newNames.end()).join(QLatin1Char('|'))}, &sizes,
                     &e)) {
        qCWarning(lcStore) << "attachments not fetched:" << e.description();
        return true;
    }
    for (int r = 0; r < sizes.count(); ++r) {
        const QString path = StorePaths::attachmentPath(dataPath, sizes.text(r, 0));
        if (path.isEmpty())
            continue;
        // What the copy shows is checked against the server's size and hash.
        const QFileInfo file(path);
        if (ServerAttachmentStore::matches(path, sizes.int64(r, 1), sizes.bytes(r, 2)))
            continue;
        QDir().mkpath(file.absolutePath());
        if (!ServerAttachmentStore::download(*conn, sizes.text(r, 0), path, &e))
            qCWarning(lcStore) << "attachment not fetched:" << e.description();
    }
    return true;
}

void ServerMirror::serverItemsChanged(const QList<qint64>& ids)
{
    if (!m_started || m_holding)
        return;
    StoreError error;
    if (!pull(ids, &error))
        qCWarning(lcStore) << "working copy not brought up to date:" << error.description();
}

void ServerMirror::serverCategoriesChanged()
{
    StoreError error;
    if (m_started && !writeCategories(&error))
        qCWarning(lcStore) << "categories not copied:" << error.description();
}

void ServerMirror::serverDictionaryChanged()
{
    StoreError error;
    if (m_started && !writeDictionary(&error))
        qCWarning(lcStore) << "dictionary not copied:" << error.description();
}

bool ServerMirror::writeCategories(StoreError* error)
{
    CollectionWrite w(m_copy);
    StoreError e;
    const auto write = [&]() {
        if (!w.db().exec(QStringLiteral("DELETE FROM fl"), &e))
            return false;
        Statement insert(w.db(), QStringLiteral("INSERT INTO fl (id, pid, fname, fis1, fis2) "
                                                "VALUES (?, ?, ?, ?, ?)"));
        for (const Category& c : m_server->categories()) {
            insert.bindAll({c.id, c.pid, c.name, c.fis1, c.fis2});
            if (!run(insert, &e))
                return false;
        }
        w.categoriesChanged();
        return true;
    };
    if (!w.isActive() || !write() || !w.commit(&e)) {
        (e.isError() ? e : w.error()).reportTo(error);
        return false;
    }
    return true;
}

bool ServerMirror::writeDictionary(StoreError* error)
{
    CollectionWrite w(m_copy);
    StoreError e;
    const auto write = [&]() {
        QStringList columns;
        QStringList marks;
        QVariantList values;
        for (int i = 0; i < DictionaryTable::Columns; ++i) {
            columns.append(QStringLiteral("dw%1").arg(i));
            marks.append(QStringLiteral("?"));
            values.append(m_server->dictionary().value(i));
        }
        Statement insert(w.db(), QStringLiteral("INSERT INTO dw (%1) VALUES (%2)")
                                     .arg(columns.join(','), marks.join(',')));
        insert.bindAll(values);
        if (!w.db().exec(QStringLiteral("DELETE FROM dw"), &e) || !run(insert, &e))
            return false;
        w.dictionaryChanged();
        return true;
    };
    if (!w.isActive() || !write() || !w.commit(&e)) {
        (e.isError() ? e : w.error()).reportTo(error);
        return false;
    }
    return true;
}

bool ServerMirror::writeItem(const ServerCollection::ItemWrite& write,
                             const std::function<void(qint64 id)>& afterCommit, qint64* id,
                             StoreError* error)
{
    qint64 newId = 0;
    m_holding = true;
    StoreError e;
    const bool ok = m_server->writeItem(write, &newId, nullptr, &e);
    m_holding = false;
    if (!ok) {
        // The copy shows what the server holds now (another's change, or the row gone).
        if (!write.adding && (e.isConflict() || e.isRowDeleted()))
            fetch({write.item.id}, nullptr);
        e.reportTo(error);
        return false;
    }
    if (afterCommit)
        afterCommit(newId);
    StoreError copyError;
    if (!fetch({newId}, &copyError))
        qCWarning(lcStore) << "saved item not copied:" << copyError.description();
    if (id)
        *id = newId;
    return true;
}

bool ServerMirror::removeItem(qint64 id, StoreError* error)
{
    m_holding = true;
    StoreError e;
    const bool ok = m_server->remove(id, version(id), &e);
    m_holding = false;
    if (ok || e.isConflict() || e.isRowDeleted())
        fetch({id}, nullptr);
    if (!ok)
        e.reportTo(error);
    return ok;
}

void ServerMirror::hold()
{
    m_server->holdNotices(true);
}

bool ServerMirror::release(const QList<qint64>& written, bool categories, StoreError* error)
{
    StoreError e;
    bool ok = true;
    if (categories)
        ok = m_server->readCategories(&e) && writeCategories(&e);
    QList<qint64> ids = written;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ok = ok && (ids.isEmpty() || fetch(ids, &e));
    m_server->holdNotices(false);
    if (!ok)
        e.reportTo(error);
    return ok;
}

bool ServerMirror::reconnect(StoreError* error)
{
    // The server announces everything as changed once it is back.
    return m_server->reconnect(error);
}
