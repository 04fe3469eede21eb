/*
 * Tests that a Collection, opened through Owners, announces its opens, closes and changes only
 * when they really happened. A failed open leaves the earlier database open and silent. Changes
 * recorded on a CollectionWrite are emitted only after its commit succeeds, and are dropped on
 * rollback or a failed commit. Category and dictionary lookups show new values only after the
 * commit. Each test starts from a fresh default database, adds rows through the harness, then
 * opens the collection on that file before attaching spies.
 */
#include "Owners.h"
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "store/collection/CollectionWrite.h"
#include "store/database/CategoryTable.h"
#include "store/database/DictionaryTable.h"
#include "store/database/ItemTable.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

// The collection as the owner of the open database: what it announces, and
// when.
class TestCollection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void failedOpenChangesNothing();
    void writesAreAnnouncedAfterTheirCommit();
    void rolledBackWriteIsNotAnnounced();
    void failedCommitIsNotAnnounced();
    void lookupsFollowTheirWrites();
    void readersLetGoBeforeTheClose();

private:
    std::unique_ptr<TestHarness> m_h;
};

void TestCollection::init()
{
    // init runs before every test, so each one gets its own harness and a new default database
    // with no rows from an earlier test.
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
}

void TestCollection::failedOpenChangesNothing()
{
    Owners o;
    QVERIFY(o.open(m_h->defaultDataPath()));
    // The spies are attached after the first open succeeded, so they count only what the failed
    // second open emits.
    QSignalSpy opened(&o.collection, &Collection::opened);
    QSignalSpy closed(&o.collection, &Collection::closed);
    const QString notADatabase = m_h->path(QStringLiteral("notes.dat"));
    QFile file(notADatabase);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a collection at all, just some text that fills a page");
    file.close();

    StoreError error;
    // The file holds plain text rather than a database, so the open fails; the collection must
    // keep its earlier path, stay open and emit neither signal.
    QVERIFY(!o.collection.open(notADatabase, &error));
    QVERIFY(error.isError());
    QVERIFY(o.collection.isOpen());
    QCOMPARE(o.collection.path(), m_h->defaultDataPath());
    QCOMPARE(opened.count(), 0);
    QCOMPARE(closed.count(), 0);
}

void TestCollection::writesAreAnnouncedAfterTheirCommit()
{
    const qint64 id = m_h->addItem(QStringLiteral("开元通宝"));
    Owners o;
    QVERIFY(o.open(m_h->defaultDataPath()));
    QSignalSpy items(&o.collection, &Collection::itemsChanged);
    // Whoever hears the news reads the committed row.
    QString nameSeen;
    // This reads through its own connection, not the collection's, so it sees the new name only if
    // the commit is already on disk when itemsChanged fires.
    connect(&o.collection, &Collection::itemsChanged, this, [&] {
        nameSeen = TestDatabase::scalar(m_h->defaultDataPath(),
                                        QStringLiteral("SELECT name FROM cp WHERE id=?"), {id})
                       .toString();
    });

    CollectionWrite write(o.collection);
    QVERIFY(write.isActive());
    Item item;
    StoreError error;
    QVERIFY(ItemTable::load(write.db(), id, &item, &error));
    item.name = QStringLiteral("乾元重宝");
    QVERIFY(ItemTable::update(write.db(), item, &error));
    write.itemChanged(id);
    // itemChanged only records the id; nothing is emitted until the commit, so the count is still
    // zero here.
    QCOMPARE(items.count(), 0);
    QVERIFY(write.commit(&error));
    QCOMPARE(items.count(), 1);
    // The first signal argument is the list of recorded ids, here exactly the one passed to
    // itemChanged.
    QCOMPARE(items.at(0).at(0).value<QList<qint64>>(), QList<qint64>{id});
    QCOMPARE(nameSeen, QStringLiteral("乾元重宝"));
}

void TestCollection::rolledBackWriteIsNotAnnounced()
{
    const qint64 id = m_h->addItem(QStringLiteral("开元通宝"));
    Owners o;
    QVERIFY(o.open(m_h->defaultDataPath()));
    QSignalSpy items(&o.collection, &Collection::itemsChanged);
    {
        CollectionWrite write(o.collection);
        StoreError error;
        QVERIFY(ItemTable::remove(write.db(), id, &error));
        write.itemChanged(id);
        // Leaves its scope uncommitted.
    }
    // Leaving the scope without a commit rolls the remove back: the row is still there and no
    // signal went out.
    QCOMPARE(items.count(), 0);
    QCOMPARE(TestDatabase::scalar(m_h->defaultDataPath(), QStringLiteral("SELECT count(*) FROM cp"))
                 .toInt(),
             1);
}

void TestCollection::failedCommitIsNotAnnounced()
{
    const qint64 id = m_h->addItem(QStringLiteral("开元通宝"));
    Owners o;
    QVERIFY(o.open(m_h->defaultDataPath()));
    QSignalSpy items(&o.collection, &Collection::itemsChanged);
    // Another program reads while the write waits for its commit: the commit
    // cannot take the file and the write rolls back.
    Database* other = nullptr;
    StoreError error;
    auto reader = Database::open(m_h->defaultDataPath(), &error);
    QVERIFY(reader);
    other = reader.get();
    CollectionWrite write(o.collection);
    QVERIFY(ItemTable::remove(write.db(), id, &error));
    write.itemChanged(id);
    // An open transaction on the second connection, with a statement stepped to its first row,
    // keeps reading the file, so the write's commit must fail as locked, and its recorded change
    // is never announced.
    QVERIFY(other->exec(QStringLiteral("BEGIN"), &error));
    Statement hold(*other, QStringLiteral("SELECT id FROM cp"));
    QVERIFY(hold.next());
    QVERIFY(!write.commit(&error));
    QVERIFY(error.isLocked());
    QCOMPARE(items.count(), 0);
}

void TestCollection::lookupsFollowTheirWrites()
{
    Owners o;
    QVERIFY(o.open(m_h->defaultDataPath()));
    QSignalSpy categories(&o.collection, &Collection::categoriesChanged);
    QSignalSpy dictionary(&o.collection, &Collection::dictionaryChanged);
    qint64 id = 0;
    StoreError error;
    {
        CollectionWrite write(o.collection);
        QVERIFY(CategoryTable::insert(write.db(), QStringLiteral("瓷器"), 0, 0, &id, &error));
        QVERIFY(DictionaryTable::write(write.db(), 2, QStringLiteral("完好\r\n残缺"), &error));
        write.categoriesChanged();
        write.dictionaryChanged();
        // Before the commit, the category-name lookup still answers empty for the new id.
        QCOMPARE(o.collection.categoryNames().name(id), QString());
        QVERIFY(write.commit(&error));
    }
    QCOMPARE(categories.count(), 1);
    QCOMPARE(dictionary.count(), 1);
    QCOMPARE(o.collection.categoryNames().name(id), QStringLiteral("瓷器"));
    QCOMPARE(o.collection.dictionaryText(2), QStringLiteral("完好\r\n残缺"));
}

void TestCollection::readersLetGoBeforeTheClose()
{
    m_h->addItem(QStringLiteral("开元通宝"));
    Owners o;
    QVERIFY(o.open(m_h->defaultDataPath()));
    StoreError error;
    QCOMPARE(o.results.run({}, {}, &error), SearchResults::Outcome::Found);
    QVERIFY(o.results.isShown());
    QSignalSpy closed(&o.collection, &Collection::closed);
    // Close must hide the shown results before the database goes; closed fires once.
    o.collection.close();
    QVERIFY(!o.results.isShown());
    QCOMPARE(closed.count(), 1);
    // The same file opens again.
    QVERIFY(o.collection.reopen(&error));
}

XIULAN_TEST_MAIN(TestCollection)
#include "tst_collection.moc"
