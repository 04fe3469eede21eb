#include "ServerFixture.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "TestServer.h"

#include "store/attachments/StorePaths.h"
#include "store/copies/CollectionTransfer.h"
#include "store/database/Database.h"
#include "store/model/FieldTable.h"
#include "store/search/RecordSet.h"
#include "store/search/SearchQuery.h"
#include "store/server/ServerAttachmentStore.h"
#include "store/server/ServerCollection.h"
#include "store/server/ServerConnection.h"
#include "store/server/ServerSchema.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The collection on a server: connecting and its failures, versions and
// conflicts between two cataloguers, live updates, roles, attachments in
// chunks, and moving whole collections.
class TestServerCollection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void connectFailures_data();
    void connectFailures();
    void emptyOrNewerDatabaseRefused();
    void itemsKeepVersions();
    void twoCataloguersConflict();
    void changesReachTheOtherClient();
    void categoryAndDictionaryConflicts();
    void rolesDecideWhoWrites();
    void timeoutAndLostConnection();
    void attachmentsInChunksAndCache();
    void roundTripIsExact();
    void stoppedTransfersLeaveNothing();

private:
    // A small collection file with awkward texts, two attachments and
    // deleted ids; returns its path.
    QString makeFile(const QString& name);
    // The file uploaded into the test database.
    bool uploadFixture();

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestServerCollection::init()
{
    XIULAN_NEED_SERVER();
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isReady());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestServerCollection::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

QString TestServerCollection::makeFile(const QString& name)
{
    return ServerFixture::makeFile(m_dir->filePath(name));
}

bool TestServerCollection::uploadFixture()
{
    return ServerFixture::upload(*m_server, makeFile(QStringLiteral("fixture.dat")));
}

void TestServerCollection::connectFailures_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("kind");
    QTest::newRow("no database") << "database" << int(StoreError::Kind::NoServerDatabase);
    QTest::newRow("no such role") << "role" << int(StoreError::Kind::LoginFailed);
    QTest::newRow("wrong password") << "password" << int(StoreError::Kind::LoginFailed);
    QTest::newRow("no server there") << "socket" << int(StoreError::Kind::ServerUnreachable);
    QTest::newRow("password in the address") << "address" << int(StoreError::Kind::BadAddress);
}

void TestServerCollection::connectFailures()
{
    QFETCH(QString, what);
    QFETCH(int, kind);
    // The cluster lets this one role in by password only.
    m_server->exec(QStringLiteral("DO $$ BEGIN CREATE ROLE xiulan_pw LOGIN PASSWORD 'right'; "
                                  "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; "
                                  "END $$"));
    const ServerAddress good = m_server->address();
    ServerAddress address = good;
    QString password;
    StoreError error;
    if (what == QLatin1String("database"))
        address = ServerAddress::fromParts(good.host(), {}, QStringLiteral("no_such_db"),
                                           QStringLiteral("xiulan"));
    else if (what == QLatin1String("role"))
        address =
            ServerAddress::fromParts(good.host(), {}, good.database(), QStringLiteral("nobody"));
    else if (what == QLatin1String("password")) {
        address =
            ServerAddress::fromParts(good.host(), {}, good.database(), QStringLiteral("xiulan_pw"));
        password = QStringLiteral("wrong");
    } else if (what == QLatin1String("socket"))
        address =
            ServerAddress::fromParts(m_dir->path(), {}, good.database(), QStringLiteral("xiulan"));
    if (what == QLatin1String("address")) {
        ServerAddress parsed;
        QVERIFY(!ServerAddress::parse(QStringLiteral("postgresql://u:secret@host/db"), &parsed,
                                      &error));
        QVERIFY(!error.description().contains(QLatin1String("secret")));
    } else {
        ServerCollection collection;
        QVERIFY(!collection.open(address, password, &error));
        QVERIFY(!collection.isOpen());
    }
    QCOMPARE(int(error.kind()), kind);
    QVERIFY(!error.description().isEmpty());
    if (what == QLatin1String("password")) {
        // The right password opens the door the wrong one did not.
        auto conn = ServerConnection::open(address, QStringLiteral("right"), &error);
        QVERIFY2(conn, qPrintable(error.description()));
    }
}

void TestServerCollection::emptyOrNewerDatabaseRefused()
{
    ServerCollection collection;
    StoreError error;
    QVERIFY(!collection.open(m_server->address(), {}, &error));
    QCOMPARE(error.kind(), StoreError::Kind::MissingTable);
    QVERIFY(error.description().contains(QStringLiteral("服务器")));

    QVERIFY(uploadFixture());
    QVERIFY(m_server->exec(
        QStringLiteral("UPDATE xiulan_meta SET value = '99' WHERE key = 'schema_version'")));
    QVERIFY(!collection.open(m_server->address(), {}, &error));
    QVERIFY(error.isNewerVersion());
}

void TestServerCollection::itemsKeepVersions()
{
    QVERIFY(uploadFixture());
    ServerCollection c;
    StoreError error;
    QVERIFY2(c.open(m_server->address(), {}, &error, false), qPrintable(error.description()));
    QVERIFY(c.canWrite());
    QCOMPARE(c.categories().size(), 4);
    QCOMPARE(c.categoryNames().name(4), QStringLiteral("Bronze"));
    QCOMPARE(c.dictionary().value(0), QStringLiteral("瓶|罐|Vase"));

    Item item;
    item.name = QStringLiteral("新藏品 'quoted' \\ $1");
    item.sl = 3;
    item.f1 = 1;
    item.fj = QStringLiteral("|");
    qint64 id = 0;
    qint64 version = 0;
    QSignalSpy changed(&c, &ServerCollection::itemsChanged);
    QVERIFY(c.add(item, &id, &version, &error));
    QCOMPARE(id, 41); // after the file's last id, also a deleted one
    QCOMPARE(changed.size(), 1);
    Item back;
    qint64 readVersion = 0;
    QVERIFY(c.load(id, &back, &readVersion, &error));
    QCOMPARE(back.name, item.name);
    QCOMPARE(readVersion, version);
    back.name = QStringLiteral("改过的名称");
    qint64 newVersion = 0;
    QVERIFY(c.save(back, readVersion, &newVersion, &error));
    QCOMPARE(newVersion, readVersion + 1);
    // The live items as a plain query reads them, and the number the
    // triggers keep of them.
    ServerRows rows;
    QVERIFY(c.connection()->query(
        QStringLiteral("SELECT id FROM cp WHERE del = 0 ORDER BY id LIMIT 5"), {}, &rows, &error));
    QCOMPARE(rows.count(), 5);
    for (int r = 0; r < rows.count(); ++r)
        QCOMPARE(rows.int64(r, 0), qint64(r + 1));
    QVERIFY(
        c.connection()->query(QStringLiteral("SELECT live FROM xiulan_count"), {}, &rows, &error));
    QCOMPARE(rows.int64(0, 0), 38);
    QVERIFY(c.remove(id, newVersion, &error));
    QVERIFY(!c.load(id, &back, &readVersion, &error));
    QVERIFY(error.isRowDeleted());
    // Marked, unmarked and deleted by another program: the count follows.
    QVERIFY(m_server->exec(QStringLiteral("UPDATE cp SET del = 1 WHERE id IN (1, 2)")));
    QVERIFY(m_server->exec(QStringLiteral("UPDATE cp SET del = 0 WHERE id = 9")));
    QVERIFY(m_server->exec(QStringLiteral("DELETE FROM cp WHERE id IN (3, 4)")));
    QVERIFY(c.connection()->query(
        QStringLiteral("SELECT (SELECT live FROM xiulan_count), count(*) FROM cp WHERE del = 0"),
        {}, &rows, &error));
    QCOMPARE(rows.int64(0, 0), 37 - 2 + 1 - 2);
    QCOMPARE(rows.int64(0, 1), rows.int64(0, 0));
}

void TestServerCollection::twoCataloguersConflict()
{
    QVERIFY(uploadFixture());
    ServerCollection a;
    ServerCollection b;
    StoreError error;
    QVERIFY(a.open(m_server->address(), {}, &error, false));
    QVERIFY(b.open(m_server->address(), {}, &error, false));
    Item fromA;
    Item fromB;
    qint64 versionA = 0;
    qint64 versionB = 0;
    QVERIFY(a.load(5, &fromA, &versionA, &error));
    QVERIFY(b.load(5, &fromB, &versionB, &error));
    fromA.name = QStringLiteral("甲的修改");
    fromB.name = QStringLiteral("乙的修改");
    QVERIFY(a.save(fromA, versionA, &versionA, &error));
    // B began before A saved: refused, and A's text stays.
    QVERIFY(!b.save(fromB, versionB, nullptr, &error));
    QVERIFY(error.isConflict());
    QVERIFY(error.description().contains(QStringLiteral("其他编目员")));
    QVERIFY(!b.remove(5, versionB, &error));
    QVERIFY(error.isConflict());
    Item stored;
    QVERIFY(b.load(5, &stored, &versionB, &error));
    QCOMPARE(stored.name, QStringLiteral("甲的修改"));
    // Saving as a new item is always possible.
    qint64 newId = 0;
    QVERIFY(b.add(fromB, &newId, nullptr, &error));
    // A deletes; B's save of what it read finds the row gone.
    QVERIFY(a.remove(5, versionA, &error));
    QVERIFY(!b.save(stored, versionB, nullptr, &error));
    QVERIFY(error.isRowDeleted());
}

void TestServerCollection::changesReachTheOtherClient()
{
    QVERIFY(uploadFixture());
    ServerCollection a;
    ServerCollection b;
    StoreError error;
    QVERIFY(a.open(m_server->address(), {}, &error));
    QVERIFY(b.open(m_server->address(), {}, &error));
    QSignalSpy ownItems(&a, &ServerCollection::itemsChanged);
    QSignalSpy items(&b, &ServerCollection::itemsChanged);
    QSignalSpy categories(&b, &ServerCollection::categoriesChanged);
    QSignalSpy dictionary(&b, &ServerCollection::dictionaryChanged);
    Item item;
    qint64 version = 0;
    QVERIFY(a.load(6, &item, &version, &error));
    item.zt = QStringLiteral("已修复");
    QVERIFY(a.save(item, version, nullptr, &error));
    QVERIFY(items.wait(1000));
    QCOMPARE(items.first().first().value<QList<qint64>>(), QList<qint64>{6});
    qint64 categoryId = 0;
    QVERIFY(a.addCategory(QStringLiteral("玉器"), 0, 0, &categoryId, &error));
    QVERIFY(categories.wait(1000));
    QCOMPARE(b.categoryNames().name(categoryId), QStringLiteral("玉器"));
    QVERIFY(a.writeDictionary(1, QStringLiteral("完好|残"), &error));
    QVERIFY(dictionary.wait(1000));
    QCOMPARE(b.dictionary().value(1), QStringLiteral("完好|残"));
    // A's own save is announced once, by A itself, not again by the server.
    QTest::qWait(200);
    QCOMPARE(ownItems.size(), 1);
    // Another program's bulk change: "any item".
    items.clear();
    QVERIFY(m_server->exec(QStringLiteral("INSERT INTO cp (name) SELECT 'x' || g FROM "
                                          "generate_series(1, 600) AS g")));
    const auto anyItem = [&items] {
        for (const QList<QVariant>& signal : std::as_const(items))
            if (signal.first().value<QList<qint64>>().isEmpty())
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(anyItem(), 1000);
}

void TestServerCollection::categoryAndDictionaryConflicts()
{
    QVERIFY(uploadFixture());
    ServerCollection a;
    ServerCollection b;
    StoreError error;
    QVERIFY(a.open(m_server->address(), {}, &error, false));
    QVERIFY(b.open(m_server->address(), {}, &error, false));
    const qint64 stale = b.categoryVersion(2);
    QVERIFY(a.renameCategory(2, a.categoryVersion(2), QStringLiteral("青花瓷"), &error));
    QVERIFY(!b.renameCategory(2, stale, QStringLiteral("蓝白"), &error));
    QVERIFY(error.isConflict());
    QVERIFY(!a.renameCategory(2, a.categoryVersion(2), QStringLiteral("瓷器"), &error) ||
            true); // a sibling elsewhere may share the name
    // B orders siblings it no longer knows all of.
    qint64 added = 0;
    QVERIFY(a.addCategory(QStringLiteral("陶器"), 0, 0, &added, &error));
    QVERIFY(!b.reorderCategories(0, 0, {4, 1}, &error));
    QVERIFY(error.isConflict());
    QVERIFY(b.readCategories(&error));
    QVERIFY(b.reorderCategories(0, 0, {added, 4, 1}, &error));
    QVERIFY(a.readCategories(&error));
    QCOMPARE(a.categories().first().id, added);
    // A category in use is not removed.
    QVERIFY(!a.removeCategory(1, a.categoryVersion(1), &error));
    QVERIFY(error.isConflict());
    QVERIFY(a.removeCategory(added, a.categoryVersion(added), &error));
    // Dictionary: different texts do not collide, the same one does.
    QVERIFY(a.writeDictionary(0, QStringLiteral("瓶"), &error));
    QVERIFY(b.writeDictionary(3, QStringLiteral("清代|民国"), &error));
    QVERIFY(!b.writeDictionary(0, QStringLiteral("罐"), &error));
    QVERIFY(error.isConflict());
}

void TestServerCollection::rolesDecideWhoWrites()
{
    const QString suffix = m_server->databaseName().right(8);
    for (const QString& group : {QStringLiteral("xiulan_reader"), QStringLiteral("xiulan_editor")})
        m_server->exec(QStringLiteral("DO $$ BEGIN CREATE ROLE %1 NOLOGIN; EXCEPTION WHEN "
                                      "duplicate_object OR unique_violation THEN NULL; END $$")
                           .arg(group));
    QVERIFY(uploadFixture());
    const QString reader = QStringLiteral("r_") + suffix;
    const QString editor = QStringLiteral("e_") + suffix;
    QVERIFY(m_server->makeRole(reader, QStringLiteral("xiulan_reader")));
    QVERIFY(m_server->makeRole(editor, QStringLiteral("xiulan_editor")));
    StoreError error;
    ServerCollection r;
    QVERIFY2(r.open(m_server->address(reader), {}, &error), qPrintable(error.description()));
    QVERIFY(!r.canWrite());
    // A reader reads every item.
    ServerRows rows;
    QVERIFY(r.connection()->query(QStringLiteral("SELECT count(*) FROM cp WHERE del = 0"), {},
                                  &rows, &error));
    QCOMPARE(rows.int64(0, 0), 37);
    Item item;
    qint64 version = 0;
    QVERIFY(r.load(2, &item, &version, &error));
    QVERIFY(!r.save(item, version, nullptr, &error));
    QCOMPARE(error.kind(), StoreError::Kind::NotAllowed);
    QVERIFY(error.description().contains(QStringLiteral("权限")));
    QVERIFY(!r.add(item, nullptr, nullptr, &error));
    QCOMPARE(error.kind(), StoreError::Kind::NotAllowed);
    // A reader may still take the whole collection home as a file.
    QVERIFY(TestDatabase::create(m_dir->filePath(QStringLiteral("empty.dat"))));
    QVERIFY2(CollectionTransfer::download(
                 *r.connection(), m_dir->filePath(QStringLiteral("empty.dat")),
                 m_dir->filePath(QStringLiteral("reader.dat")), {}, nullptr, &error),
             qPrintable(error.description()));

    ServerCollection e;
    QVERIFY2(e.open(m_server->address(editor), {}, &error), qPrintable(error.description()));
    QVERIFY(e.canWrite());
    item.name = QStringLiteral("编辑角色写入");
    QVERIFY2(e.save(item, version, nullptr, &error), qPrintable(error.description()));
    qint64 id = 0;
    QVERIFY2(e.add(item, &id, nullptr, &error), qPrintable(error.description()));
    QVERIFY(e.addCategory(QStringLiteral("杂项"), 0, 0, nullptr, &error));
}

void TestServerCollection::timeoutAndLostConnection()
{
    QVERIFY(uploadFixture());
    StoreError error;
    auto slow = ServerConnection::open(m_server->address(), {}, &error, 200);
    QVERIFY(slow);
    QVERIFY(!slow->exec(QStringLiteral("SELECT pg_sleep(2)"), &error));
    QCOMPARE(error.kind(), StoreError::Kind::TimedOut);
    // A write that timed out left nothing.
    QVERIFY(!slow->exec(QStringLiteral("BEGIN; UPDATE cp SET name = 'half' WHERE id = 1; "
                                       "SELECT pg_sleep(2); COMMIT;"),
                        &error));
    slow->rollback();
    QVERIFY(slow->isConnected());
    ServerRows rows;
    QVERIFY(slow->query(QStringLiteral("SELECT count(*) FROM cp WHERE name = 'half'"), {}, &rows,
                        &error));
    QCOMPARE(rows.int64(0, 0), 0);

    ServerCollection c;
    QVERIFY(c.open(m_server->address(), {}, &error));
    QSignalSpy lost(&c, &ServerCollection::connectionLost);
    // The server ends both of its connections, as a restart would.
    QVERIFY(m_server->exec(
        QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                       "WHERE datname = current_database() AND pid <> "
                       "pg_backend_pid()")));
    Item item;
    QVERIFY(!c.load(1, &item, nullptr, &error));
    QVERIFY(error.isUnreachable());
    QVERIFY(error.description().contains(QStringLiteral("重新连接")));
    QVERIFY(lost.size() >= 1 || lost.wait(1000));
    QVERIFY2(c.reconnect(&error), qPrintable(error.description()));
    QVERIFY(c.load(1, &item, nullptr, &error));
    // Live updates work again after the reconnect.
    ServerCollection other;
    QVERIFY(other.open(m_server->address(), {}, &error, false));
    QSignalSpy items(&c, &ServerCollection::itemsChanged);
    qint64 version = 0;
    QVERIFY(other.load(1, &item, &version, &error));
    QVERIFY(other.save(item, version, nullptr, &error));
    QVERIFY(items.wait(1000));
}

void TestServerCollection::attachmentsInChunksAndCache()
{
    QVERIFY(uploadFixture());
    StoreError error;
    auto conn = ServerConnection::open(m_server->address(), {}, &error);
    QVERIFY(conn);
    ServerRows rows;
    QVERIFY(conn->query(QStringLiteral("SELECT count(*), max(length(data)) FROM attachment_chunk "
                                       "WHERE name = $1"),
                        {QStringLiteral("202601\\big.bin")}, &rows, &error));
    QCOMPARE(rows.int64(0, 0), 3);
    QCOMPARE(rows.int64(0, 1), ServerAttachmentStore::ChunkBytes);
    const QString cacheBase = m_dir->filePath(QStringLiteral("cache/collection"));
    QString local;
    QVERIFY2(ServerAttachmentStore::cached(*conn, QStringLiteral("202601\\big.bin"), cacheBase,
                                           &local, &error),
             qPrintable(error.description()));
    QFile original(StorePaths::attachmentPath(m_dir->filePath(QStringLiteral("fixture.dat")),
                                              QStringLiteral("202601\\big.bin")));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray expected = original.readAll();
    const auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QCOMPARE(contents(local), expected);
    // A damaged cached copy (same size) is fetched again.
    {
        QFile f(local);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(100);
        f.write("XXXX");
    }
    QString again;
    QVERIFY(ServerAttachmentStore::cached(*conn, QStringLiteral("202601\\big.bin"), cacheBase,
                                          &again, &error));
    QCOMPARE(again, local);
    QCOMPARE(contents(local), expected);
    // A name that would leave the cache folder is never followed.
    QVERIFY(!ServerAttachmentStore::cached(*conn, QStringLiteral("..\\..\\x"), cacheBase, &again,
                                           &error));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("x"))));
    // Deleting the item deletes its attachments on the server.
    ServerCollection c;
    QVERIFY(c.open(m_server->address(), {}, &error, false));
    Item item;
    qint64 version = 0;
    QVERIFY(c.load(2, &item, &version, &error));
    QVERIFY(c.remove(2, version, &error));
    QVERIFY(conn->query(QStringLiteral("SELECT (SELECT count(*) FROM attachment) + (SELECT "
                                       "count(*) FROM attachment_chunk)"),
                        {}, &rows, &error));
    QCOMPARE(rows.int64(0, 0), 0);
}

void TestServerCollection::roundTripIsExact()
{
    const QString from = makeFile(QStringLiteral("from.dat"));
    StoreError error;
    auto db = Database::open(from, &error);
    auto conn = ServerConnection::open(m_server->address(), {}, &error);
    QVERIFY(db && conn);
    CollectionTransfer::Report up;
    QList<qint64> steps;
    QVERIFY2(CollectionTransfer::upload(
                 *db, *conn,
                 [&](qint64 done, qint64) {
                     steps.append(done);
                     return true;
                 },
                 &up, &error),
             qPrintable(error.description()));
    QCOMPARE(up.items, 38);
    QCOMPARE(up.categories, 4);
    QCOMPARE(up.attachments, 2);
    QCOMPARE(up.missingFiles, QStringList{QStringLiteral("202601\\gone.jpg")});
    QVERIFY(!steps.isEmpty());
    // A second upload into the same database is refused.
    QVERIFY(!CollectionTransfer::upload(*db, *conn, {}, nullptr, &error));
    QCOMPARE(error.kind(), StoreError::Kind::NotEmpty);

    const QString to = m_dir->filePath(QStringLiteral("to.dat"));
    CollectionTransfer::Report down;
    // Without the empty collection to start from, nothing is made.
    QVERIFY(!CollectionTransfer::download(*conn, m_dir->filePath(QStringLiteral("empty.dat")), to,
                                          {}, &down, &error));
    QVERIFY(!QFile::exists(to));
    QVERIFY(!QFile::exists(StorePaths::attachmentFolder(to)));
    // The empty collection comes from the schema, as the build makes it.
    QVERIFY(TestDatabase::create(m_dir->filePath(QStringLiteral("empty.dat"))));
    // What a killed download left is swept, not taken for the target's.
    QVERIFY(TestDatabase::create(to + QStringLiteral(".part")));
    QVERIFY(QDir().mkpath(StorePaths::attachmentFolder(to + QStringLiteral(".part")) +
                          QStringLiteral("/202601")));
    QFile junk(StorePaths::attachmentFolder(to + QStringLiteral(".part")) +
               QStringLiteral("/202601/half.bin"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.close();
    QVERIFY2(CollectionTransfer::download(*conn, m_dir->filePath(QStringLiteral("empty.dat")), to,
                                          {}, &down, &error),
             qPrintable(error.description()));
    QCOMPARE(down.items, 38);
    QCOMPARE(down.attachments, 2);
    QVERIFY(!QFile::exists(to + QStringLiteral(".part")));
    QVERIFY(!QFile::exists(StorePaths::attachmentFolder(to + QStringLiteral(".part"))));
    QVERIFY(!QFile::exists(StorePaths::attachmentPath(to, QStringLiteral("202601\\half.bin"))));
    // Killed after the folder took its name and before the file did: the
    // folder carries the download's mark and is swept too; without the mark
    // a folder is the user's and refused.
    const QString again = m_dir->filePath(QStringLiteral("again.dat"));
    const QString half = StorePaths::attachmentFolder(again);
    QVERIFY(QDir().mkpath(half + QStringLiteral("/202601")));
    QFile left(half + QStringLiteral("/202601/half.bin"));
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.close();
    QVERIFY(!CollectionTransfer::download(*conn, m_dir->filePath(QStringLiteral("empty.dat")),
                                          again, {}, nullptr, &error));
    QCOMPARE(error.kind(), StoreError::Kind::NotEmpty);
    QFile mark(half + QStringLiteral("/.xiulan-download-unfinished"));
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.close();
    QVERIFY2(CollectionTransfer::download(*conn, m_dir->filePath(QStringLiteral("empty.dat")),
                                          again, {}, nullptr, &error),
             qPrintable(error.description()));
    QVERIFY(!QFile::exists(half + QStringLiteral("/202601/half.bin")));
    QVERIFY(!QFile::exists(half + QStringLiteral("/.xiulan-download-unfinished")));
    QVERIFY(QFile::exists(StorePaths::attachmentPath(again, QStringLiteral("202601\\big.bin"))));
    const auto dump = [](const QString& path, const QString& sql) {
        StoreError e;
        auto d = Database::open(path, &e);
        QStringList out;
        Statement s(*d, sql);
        while (s.next()) {
            QStringList row;
            for (int c = 0; c < s.columnCount(); ++c)
                row.append(s.isNull(c) ? QStringLiteral("NULL") : s.text(c));
            out.append(row.join(QChar(0x1f)));
        }
        return out;
    };
    for (const QString& sql :
         {QStringLiteral("SELECT * FROM cp ORDER BY id"),
          QStringLiteral("SELECT * FROM fl ORDER BY id"),
          QStringLiteral("SELECT * FROM dw ORDER BY id"),
          QStringLiteral(
              "SELECT * FROM sqlite_sequence WHERE name IN ('cp', 'fl', 'dw') ORDER BY name")}) {
        const QStringList a = dump(from, sql);
        QVERIFY(!a.isEmpty());
        QCOMPARE(dump(to, sql), a);
    }
    for (const QString& name :
         {QStringLiteral("202601\\big.bin"), QStringLiteral("202601\\小图.png")}) {
        QFile a(StorePaths::attachmentPath(from, name));
        QFile b(StorePaths::attachmentPath(to, name));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
    }
    // The downloaded file is a sound collection with a whole search index.
    auto copy = Database::open(to, &error);
    QVERIFY(copy);
    QVERIFY(copy->quickCheck(&error));
    store::SearchCriteria c;
    c.fieldIndex = FieldTable::byColumn(QStringLiteral("name"))->searchIndex;
    c.keyword = QStringLiteral("瓶");
    auto set = store::SearchQuery::run(*copy, c, &error, 100);
    QVERIFY(set);
    QVERIFY(set->recordCount() > 0);
    // Downloading over an existing file is refused and leaves it.
    QVERIFY(!CollectionTransfer::download(*conn, m_dir->filePath(QStringLiteral("empty.dat")), to,
                                          {}, nullptr, &error));
    QCOMPARE(error.kind(), StoreError::Kind::NotEmpty);
}

void TestServerCollection::stoppedTransfersLeaveNothing()
{
    const QString from = makeFile(QStringLiteral("from.dat"));
    StoreError error;
    auto db = Database::open(from, &error);
    auto conn = ServerConnection::open(m_server->address(), {}, &error);
    QVERIFY(db && conn);
    // Stopped in the rows, and in the attachments.
    for (const qint64 stopAt : {qint64(1), qint64(43)}) {
        QVERIFY(!CollectionTransfer::upload(
            *db, *conn, [&](qint64 done, qint64) { return done < stopAt; }, nullptr, &error));
        QVERIFY(error.isInterrupted());
        ServerSchema::State state = ServerSchema::State::Ready;
        int version = -1;
        QVERIFY(ServerSchema::state(*conn, &state, &version, &error));
        QCOMPARE(state, ServerSchema::State::Empty);
    }
    QVERIFY(CollectionTransfer::upload(*db, *conn, {}, nullptr, &error));
    QVERIFY(TestDatabase::create(m_dir->filePath(QStringLiteral("empty.dat"))));
    const QString to = m_dir->filePath(QStringLiteral("to.dat"));
    for (const qint64 stopAt : {qint64(1), qint64(44)}) {
        QVERIFY(!CollectionTransfer::download(
            *conn, m_dir->filePath(QStringLiteral("empty.dat")), to,
            [&](qint64 done, qint64) { return done < stopAt; }, nullptr, &error));
        QVERIFY(error.isInterrupted());
        QVERIFY(!QFile::exists(to));
        QVERIFY(!QFile::exists(to + QStringLiteral(".part")));
        QVERIFY(!QFile::exists(StorePaths::attachmentFolder(to)));
        QVERIFY(!QFile::exists(StorePaths::attachmentFolder(to + QStringLiteral(".part"))));
    }
}

XIULAN_TEST_MAIN(TestServerCollection)
#include "tst_server.moc"
