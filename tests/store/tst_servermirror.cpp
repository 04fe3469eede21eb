#include "ServerFixture.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "TestServer.h"

#include "store/attachments/StorePaths.h"
#include "store/collection/Collection.h"
#include "store/collection/ServerMirror.h"
#include "store/database/Database.h"
#include "store/database/SearchIndex.h"
#include "store/server/ServerAttachmentStore.h"
#include "store/server/ServerCollection.h"
#include "store/server/ServerConnection.h"
#include "store/server/ServerSchema.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The working copy through which the window reads a collection on a server:
// made whole, kept when it is still the same collection, brought up to date
// with what changed while away and, live, with what other clients commit;
// writes reach the server first and conflicts leave the other's change.
class TestServerMirror : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void copyMatchesTheServer();
    void reopeningFetchesOnlyWhatChanged();
    void leftoversOfAKilledCopyAreMadeAgain();
    void collectionWithoutChangeCounter_data();
    void collectionWithoutChangeCounter();
    void writerAtWorkIsFetchedLater();
    void otherClientsChangesArriveWithinASecond();
    void writesGoToTheServerFirst();
    void lostServerLeavesTheCopyReadable();
    void readerMayNotWrite();

private:
    bool open(Collection* c, const QString& user = QStringLiteral("xiulan"));
    QString copyPath() const { return m_dir->filePath(QStringLiteral("copies/copy.dat")); }
    // Every item row, as text, in id order: the copy's and the server's.
    QStringList copyRows(Collection& c);
    QStringList serverRows();

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_empty;
    StoreError m_error;
};

void TestServerMirror::init()
{
    XIULAN_NEED_SERVER();
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isReady());
    m_dir = std::make_unique<QTemporaryDir>();
    m_empty = m_dir->filePath(QStringLiteral("empty.dat"));
    QVERIFY(TestDatabase::create(m_empty));
    QVERIFY(ServerFixture::upload(
        *m_server, ServerFixture::makeFile(m_dir->filePath(QStringLiteral("fixture.dat")))));
}

void TestServerMirror::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

bool TestServerMirror::open(Collection* c, const QString& user)
{
    m_error = StoreError();
    const bool ok = c->openServer(m_server->address(user), {}, copyPath(), m_empty, {}, &m_error);
    if (!ok)
        qWarning() << m_error.description();
    return ok;
}

QStringList TestServerMirror::copyRows(Collection& c)
{
    return ServerFixture::copyRows(*c.database());
}

QStringList TestServerMirror::serverRows()
{
    return ServerFixture::serverRows(*m_server);
}

void TestServerMirror::copyMatchesTheServer()
{
    Collection c;
    QSignalSpy opened(&c, &Collection::opened);
    QVERIFY(open(&c));
    QCOMPARE(opened.size(), 1);
    QVERIFY(c.server());
    QCOMPARE(c.path(), copyPath());
    QCOMPARE(copyRows(c), serverRows());
    QCOMPARE(copyRows(c).size(), 38);
    QCOMPARE(c.categoryNames().name(3), QStringLiteral("明清"));
    QCOMPARE(c.dictionary().value(0), QStringLiteral("瓶|罐|Vase"));
    QVERIFY(c.rowVersion(2) > 0);
    // The files came along, the one larger than a chunk whole.
    const QFileInfo big(StorePaths::attachmentPath(copyPath(), QStringLiteral("202601\\big.bin")));
    QVERIFY(big.isFile());
    QCOMPARE(big.size(), ServerAttachmentStore::ChunkBytes * 2 + 12345);
}

void TestServerMirror::reopeningFetchesOnlyWhatChanged()
{
    {
        Collection c;
        QVERIFY(open(&c));
    }
    // A mark only this copy has: it survives only if the copy is kept.
    QVERIFY(TestDatabase::exec(copyPath(), QStringLiteral("CREATE TABLE kept_mark (x)")));
    ServerCollection b;
    QVERIFY(b.open(m_server->address(), {}, &m_error, false));
    Item item;
    qint64 version = 0;
    QVERIFY(b.load(5, &item, &version, &m_error));
    item.name = QStringLiteral("离开期间改的");
    QVERIFY(b.save(item, version, nullptr, &m_error));
    QVERIFY(b.load(6, &item, &version, &m_error));
    QVERIFY(b.remove(6, version, &m_error));
    qint64 added = 0;
    item.name = QStringLiteral("离开期间加的");
    QVERIFY(b.add(item, &added, nullptr, &m_error));
    QVERIFY(b.renameCategory(2, b.categoryVersion(2), QStringLiteral("青花瓷"), &m_error));
    QVERIFY(b.writeDictionary(3, QStringLiteral("明代|清代"), &m_error));

    Collection c;
    QVERIFY(open(&c));
    QVERIFY(TestDatabase::exec(copyPath(), QStringLiteral("SELECT x FROM kept_mark")));
    QCOMPARE(copyRows(c), serverRows());
    QCOMPARE(c.categoryNames().name(2), QStringLiteral("青花瓷"));
    QCOMPARE(c.dictionary().value(3), QStringLiteral("明代|清代"));
    const qint64 comparing = c.server()->server().connection()->roundTrips();
    c.close();
    // Nothing changed since: the server's change counter alone says so.
    QVERIFY(open(&c));
    QVERIFY(c.server()->server().connection()->roundTrips() < comparing);
    c.close();
    // One changed row is found again, by the comparison.
    QVERIFY(m_server->exec(QStringLiteral("UPDATE cp SET zt = '又改了' WHERE id = 12")));
    QVERIFY(open(&c));
    QCOMPARE(copyRows(c), serverRows());
    c.close();

    // The same database filled anew is another collection: the copy is made again.
    QVERIFY(m_server->exec(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public; "
                                          "GRANT USAGE ON SCHEMA public TO PUBLIC")));
    QVERIFY(ServerFixture::upload(
        *m_server, ServerFixture::makeFile(m_dir->filePath(QStringLiteral("again.dat")))));
    QVERIFY(open(&c));
    QVERIFY(!TestDatabase::exec(copyPath(), QStringLiteral("SELECT x FROM kept_mark")));
    QCOMPARE(copyRows(c), serverRows());
}

void TestServerMirror::leftoversOfAKilledCopyAreMadeAgain()
{
    // Killed between placing the attachment folder and the file, with a
    // half-written file beside it.
    const QString folder = StorePaths::attachmentFolder(copyPath());
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/202601")));
    QFile stray(folder + QStringLiteral("/202601/stray.bin"));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.write("left");
    stray.close();
    QFile part(copyPath() + QStringLiteral(".part"));
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write("half");
    part.close();
    {
        Collection c;
        QVERIFY(open(&c));
        QCOMPARE(copyRows(c), serverRows());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/202601/stray.bin")));
    }
    // A copy that is no collection at all is made again too.
    QFile junk(copyPath());
    QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    Collection c;
    QVERIFY(open(&c));
    QCOMPARE(copyRows(c), serverRows());
}

void TestServerMirror::collectionWithoutChangeCounter_data()
{
    QTest::addColumn<QString>("older");
    const QString noLog =
        QStringLiteral("DROP TRIGGER cp_changed ON cp; DROP TRIGGER cp_gone ON cp; "
                       "DROP FUNCTION xiulan_row_changed(); DROP FUNCTION xiulan_rows_gone(); "
                       "DROP TABLE xiulan_gone; ALTER TABLE cp DROP COLUMN changed; ");
    QTest::newRow("a counter, no change numbers") << noLog;
    QTest::newRow("no counter")
        << noLog + QStringLiteral("DROP TRIGGER cp_noted ON cp; DROP TRIGGER fl_noted ON fl; "
                                  "DROP TRIGGER dw_noted ON dw; DROP FUNCTION "
                                  "xiulan_note_change(); DROP SEQUENCE xiulan_changes");
}

void TestServerMirror::collectionWithoutChangeCounter()
{
    // As uploaded by an earlier version of the program: compared by sums.
    QFETCH(QString, older);
    QVERIFY(m_server->exec(older));
    {
        Collection c;
        QVERIFY(open(&c));
        QCOMPARE(copyRows(c), serverRows());
    }
    QVERIFY(m_server->exec(QStringLiteral("UPDATE cp SET zt = '无计数器' WHERE id = 12")));
    QVERIFY(m_server->exec(QStringLiteral("DELETE FROM cp WHERE id = 13")));
    Collection c;
    QVERIFY(open(&c));
    QCOMPARE(copyRows(c), serverRows());
}

void TestServerMirror::writerAtWorkIsFetchedLater()
{
    {
        Collection c;
        QVERIFY(open(&c)); // in step, at the counter's number
    }
    // Another client's write draws its numbers, then waits to commit while
    // the copy is opened and compares what changed.
    auto writer = ServerConnection::open(m_server->address(), {}, &m_error);
    QVERIFY(writer);
    QVERIFY(writer->begin(&m_error));
    QVERIFY(writer->exec(QStringLiteral("UPDATE cp SET zt = '慢的' WHERE id = 14"), &m_error));
    QVERIFY(m_server->exec(QStringLiteral("UPDATE cp SET zt = '快的' WHERE id = 15")));
    {
        Collection c;
        QVERIFY(open(&c));
    }
    QVERIFY(writer->commit(&m_error));
    // The slow write's number lies below where the counter stood: still fetched.
    Collection c;
    QVERIFY(open(&c));
    QCOMPARE(copyRows(c), serverRows());
}

void TestServerMirror::otherClientsChangesArriveWithinASecond()
{
    Collection c;
    QVERIFY(open(&c));
    QSignalSpy items(&c, &Collection::itemsChanged);
    QSignalSpy categories(&c, &Collection::categoriesChanged);
    QSignalSpy dictionary(&c, &Collection::dictionaryChanged);
    ServerCollection b;
    QVERIFY(b.open(m_server->address(), {}, &m_error, false));

    Item item;
    qint64 version = 0;
    QVERIFY(b.load(10, &item, &version, &m_error));
    item.zt = QStringLiteral("借展中");
    QVERIFY(b.save(item, version, nullptr, &m_error));
    QVERIFY(items.wait(1000));
    QCOMPARE(items.first().first().value<QList<qint64>>(), QList<qint64>{10});
    QCOMPARE(copyRows(c), serverRows());

    QVERIFY(b.load(8, &item, &version, &m_error));
    QVERIFY(b.remove(8, version, &m_error));
    QTRY_COMPARE_WITH_TIMEOUT(copyRows(c), serverRows(), 1000);

    qint64 categoryId = 0;
    QVERIFY(b.addCategory(QStringLiteral("玉器"), 0, 0, &categoryId, &m_error));
    QVERIFY(categories.wait(1000));
    QCOMPARE(c.categoryNames().name(categoryId), QStringLiteral("玉器"));
    QVERIFY(b.writeDictionary(2, QStringLiteral("纸|绢"), &m_error));
    QVERIFY(dictionary.wait(1000));
    QCOMPARE(c.dictionary().value(2), QStringLiteral("纸|绢"));

    // A new item with a file: the file reaches this computer too.
    const QString source = m_dir->filePath(QStringLiteral("拓片.jpg"));
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'j'));
    f.close();
    ServerCollection::ItemWrite write;
    write.item.name = QStringLiteral("带附件的新藏品");
    write.item.f1 = 1;
    write.attach = [&source](qint64 id, QString* fj, QList<QPair<QString, QString>>* files,
                             StoreError*) {
        const QString name = QStringLiteral("202612\\%1_拓片.jpg").arg(id);
        *fj = QLatin1Char('|') + name + QLatin1Char('|');
        files->append({name, source});
        return true;
    };
    qint64 id = 0;
    QVERIFY(b.writeItem(write, &id, nullptr, &m_error));
    const QString arrived =
        StorePaths::attachmentPath(copyPath(), QStringLiteral("202612\\%1_拓片.jpg").arg(id));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(arrived).size() == 5000, 1000);
    // A copy spoilt on this computer (same size) is fetched again when the item next changes.
    QFile spoilt(arrived);
    QVERIFY(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
    spoilt.write(QByteArray(5000, 'x'));
    spoilt.close();
    QVERIFY(b.load(id, &item, &version, &m_error));
    item.zt = QStringLiteral("已拍照");
    QVERIFY(b.save(item, version, nullptr, &m_error));
    const auto restored = [&arrived] {
        QFile f(arrived);
        return f.open(QIODevice::ReadOnly) && f.readAll() == QByteArray(5000, 'j');
    };
    QTRY_VERIFY_WITH_TIMEOUT(restored(), 1000);

    // Another program's bulk change: the copy compares everything.
    items.clear();
    QVERIFY(m_server->exec(QStringLiteral("INSERT INTO cp (name) SELECT 'x' || g FROM "
                                          "generate_series(1, 600) AS g")));
    QTRY_COMPARE_WITH_TIMEOUT(copyRows(c).size(), 638, 2000);
    QCOMPARE(copyRows(c), serverRows());
    // ... and changes them all: the copy's search index, built in bulk, follows.
    QVERIFY(m_server->exec(QStringLiteral("UPDATE cp SET name = '改' || id WHERE name LIKE 'x%'")));
    QTRY_COMPARE_WITH_TIMEOUT(copyRows(c), serverRows(), 2000);
    QCOMPARE(SearchIndex::state(*c.database()), SearchIndex::State::Ready);
    StoreError indexError;
    QVERIFY2(SearchIndex::check(*c.database(), &indexError), qPrintable(indexError.description()));
}

void TestServerMirror::writesGoToTheServerFirst()
{
    Collection c;
    QVERIFY(open(&c));
    ServerMirror& mirror = *c.server();
    ServerCollection b;
    QVERIFY(b.open(m_server->address(), {}, &m_error, false));

    // Added here: on the server, then in the copy under the server's id.
    ServerCollection::ItemWrite write;
    write.item.name = QStringLiteral("新藏品");
    write.item.f1 = 1;
    qint64 id = 0;
    bool afterCommit = false;
    QVERIFY(mirror.writeItem(
        write, [&afterCommit](qint64) { afterCommit = true; }, &id, &m_error));
    QVERIFY(afterCommit);
    Item stored;
    QVERIFY(b.load(id, &stored, nullptr, &m_error));
    QCOMPARE(stored.name, QStringLiteral("新藏品"));
    QCOMPARE(copyRows(c), serverRows());

    // B saves item 5 after this client began editing it: refused, B's change stays.
    const qint64 began = c.rowVersion(5);
    Item theirs;
    qint64 version = 0;
    QVERIFY(b.load(5, &theirs, &version, &m_error));
    theirs.name = QStringLiteral("对方的修改");
    QVERIFY(b.save(theirs, version, nullptr, &m_error));
    ServerCollection::ItemWrite mine;
    mine.adding = false;
    mine.version = began;
    mine.item = theirs;
    mine.item.name = QStringLiteral("我的修改");
    QVERIFY(!mirror.writeItem(mine, {}, nullptr, &m_error));
    QVERIFY(m_error.isConflict());
    QVERIFY(b.load(5, &stored, nullptr, &m_error));
    QCOMPARE(stored.name, QStringLiteral("对方的修改"));
    // The copy shows what the server holds now.
    QCOMPARE(copyRows(c), serverRows());

    // A delete from a copy that had not yet heard of B's change is refused too.
    QVERIFY(b.load(11, &theirs, &version, &m_error));
    theirs.zt = QStringLiteral("已修");
    QVERIFY(b.save(theirs, version, nullptr, &m_error));
    QVERIFY(!mirror.removeItem(11, &m_error));
    QVERIFY(m_error.isConflict());
    QVERIFY(b.load(11, &stored, nullptr, &m_error));
    QVERIFY(mirror.removeItem(11, &m_error));
    QVERIFY(!b.load(11, &stored, nullptr, &m_error));
    QCOMPARE(copyRows(c), serverRows());
}

void TestServerMirror::lostServerLeavesTheCopyReadable()
{
    Collection c;
    QVERIFY(open(&c));
    QSignalSpy lost(&c, &Collection::serverLost);
    QVERIFY(m_server->exec(
        QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                       "WHERE datname = current_database() AND pid <> pg_backend_pid()")));
    QVERIFY(lost.size() >= 1 || lost.wait(2000));
    // Still readable, not writable.
    QCOMPARE(copyRows(c).size(), 38);
    ServerCollection::ItemWrite write;
    write.item.name = QStringLiteral("断线时加的");
    QVERIFY(!c.server()->writeItem(write, {}, nullptr, &m_error));
    QVERIFY(m_error.isUnreachable());
    // Changed meanwhile by another, then found on reconnecting.
    QVERIFY(m_server->exec(QStringLiteral("UPDATE cp SET name = '断线期间改的' WHERE id = 4")));
    QVERIFY2(c.server()->reconnect(&m_error), qPrintable(m_error.description()));
    QCOMPARE(copyRows(c), serverRows());
    QVERIFY(copyRows(c).join(QString()).contains(QStringLiteral("断线期间改的")));
}

void TestServerMirror::readerMayNotWrite()
{
    m_server->exec(QStringLiteral("DO $$ BEGIN CREATE ROLE xiulan_reader NOLOGIN; EXCEPTION WHEN "
                                  "duplicate_object OR unique_violation THEN NULL; END $$"));
    // The grants are given when the collection is uploaded.
    QVERIFY(m_server->exec(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public; "
                                          "GRANT USAGE ON SCHEMA public TO PUBLIC")));
    QVERIFY(ServerFixture::upload(
        *m_server, ServerFixture::makeFile(m_dir->filePath(QStringLiteral("roles.dat")))));
    const QString reader = QStringLiteral("r_") + m_server->databaseName().right(8);
    QVERIFY(m_server->makeRole(reader, QStringLiteral("xiulan_reader")));
    Collection c;
    QVERIFY(open(&c, reader));
    QVERIFY(!c.canWrite());
    QCOMPARE(copyRows(c), serverRows());
    ServerCollection::ItemWrite write;
    write.item.name = QStringLiteral("读者加的");
    QVERIFY(!c.server()->writeItem(write, {}, nullptr, &m_error));
    QCOMPARE(m_error.kind(), StoreError::Kind::NotAllowed);
    QCOMPARE(copyRows(c), serverRows());
}

XIULAN_TEST_MAIN(TestServerMirror)
#include "tst_servermirror.moc"
