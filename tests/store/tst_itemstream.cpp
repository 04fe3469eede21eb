/*
 * Checks ItemStream, which reads items one at a time from an open Database, together with
 * Database's read-only open, its integrity check and the id list of a paged RecordSet. init gives
 * each test a fresh database file; add inserts one row with a name, sl, del and the list '|a|b|'
 * and returns its id. The tests compare the ids, names, counts and totals returned with the rows
 * just added, and check that read-only opens leave the file's bytes as they were.
 */
#include "TestDatabase.h"
#include "TestMain.h"

#include "store/database/Database.h"
#include "store/database/ItemStream.h"
#include "store/search/RecordSet.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Reading items one at a time, the read-only open and the full integrity check.
class TestItemStream : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void wholeInIdOrder();
    void byIdsInGivenOrder();
    void totals();
    void readOnlyOpenWritesNothing();
    void integrityCheckReportsFindings();
    void recordSetIdsKeepPosition();

private:
    qint64 add(const QString& name, qint64 sl, qint64 del = 0);
    // Replaced by each init, so every test starts with an empty database in a new folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db;
};

void TestItemStream::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = m_dir->filePath(QStringLiteral("s.dat"));
    QVERIFY(TestDatabase::create(m_db));
}

qint64 TestItemStream::add(const QString& name, qint64 sl, qint64 del)
{
    TestDatabase::exec(
        m_db, QStringLiteral("INSERT INTO cp (name, sl, fj, del) VALUES (?, ?, '|a|b|', ?)"),
        {name, sl, del});
    // MAX(id) is the row just inserted because each test adds rows one by one to a fresh table.
    return TestDatabase::scalar(m_db, QStringLiteral("SELECT MAX(id) FROM cp")).toLongLong();
}

void TestItemStream::wholeInIdOrder()
{
    const qint64 a = add(QStringLiteral("甲"), 1);
    const qint64 hidden = add(QStringLiteral("乙"), 2, 1);
    const qint64 c = add(QStringLiteral("丙"), 3);
    StoreError error;
    auto db = Database::open(m_db, &error);
    QVERIFY(db);
    // InUse leaves out the row added with del 1; All keeps it. Both must come in id order.
    for (const auto rows : {ItemStream::Rows::InUse, ItemStream::Rows::All}) {
        auto stream = ItemStream::whole(*db, &error, rows);
        QVERIFY(stream);
        QList<qint64> ids;
        Item item;
        while (stream->next(&item))
            ids << item.id;
        // The loop stops when next returns false; error() must be clear, so that stop means the
        // end of the rows and not a failure.
        QVERIFY(!stream->error().isError());
        const QList<qint64> expected =
            rows == ItemStream::Rows::InUse ? QList<qint64>{a, c} : QList<qint64>{a, hidden, c};
        QCOMPARE(ids, expected);
    }
    // With no rows argument the stream still reads 甲 first, and its '|a|b|' list splits into a and
    // b with no empty ends.
    auto stream = ItemStream::whole(*db, &error);
    Item item;
    QVERIFY(stream->next(&item));
    QCOMPARE(item.name, QStringLiteral("甲"));
    QCOMPARE(item.attachments(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void TestItemStream::byIdsInGivenOrder()
{
    const qint64 a = add(QStringLiteral("甲"), 1);
    const qint64 b = add(QStringLiteral("乙"), 2);
    StoreError error;
    auto db = Database::open(m_db, &error);
    // 999 names no row: the stream gives the two rows that exist, in the order asked (b, then a),
    // and counts one skipped.
    auto stream = ItemStream::byIds(*db, {b, 999, a}, &error);
    QVERIFY(stream);
    QStringList names;
    Item item;
    while (stream->next(&item))
        names << item.name;
    QCOMPARE(names, (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
    QCOMPARE(stream->skipped(), 1);
}

void TestItemStream::totals()
{
    const qint64 a = add(QStringLiteral("甲"), 5);
    add(QStringLiteral("乙"), 7, 1);
    const qint64 c = add(QStringLiteral("丙"), 11);
    StoreError error;
    auto db = Database::open(m_db, &error);
    qint64 count = -1;
    qint64 quantity = -1;
    // Counts and sums only rows with del 0: quantity 5 + 11 = 16, while the row with 7 has del 1.
    QVERIFY(ItemStream::totals(*db, &count, &quantity, &error));
    QCOMPARE(count, 2);
    QCOMPARE(quantity, 16);
    // 12345 matches no row, so the totals for these ids are the same 2 and 16.
    QVERIFY(ItemStream::totals(*db, {c, 12345, a}, &count, &quantity, &error));
    QCOMPARE(count, 2);
    QCOMPARE(quantity, 16);
    TestDatabase::exec(m_db, QStringLiteral("DELETE FROM cp"));
    // On an empty table both come back as 0 instead of staying at -1.
    QVERIFY(ItemStream::totals(*db, &count, &quantity, &error));
    QCOMPARE(count, 0);
    QCOMPARE(quantity, 0);
}

void TestItemStream::readOnlyOpenWritesNothing()
{
    add(QStringLiteral("甲"), 1);
    // An older file is read as it is, never upgraded by a read-only open.
    TestDatabase::exec(m_db, QStringLiteral("PRAGMA user_version = 0"));
    QFile f(m_db);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    StoreError error;
    {
        auto db = Database::openReadOnly(m_db, &error);
        QVERIFY2(db, qPrintable(error.description()));
        QCOMPARE(db->schemaVersion(), 0);
        auto stream = ItemStream::whole(*db, &error);
        Item item;
        QVERIFY(stream->next(&item));
        // A write through a read-only handle fails, and the error reports it as read-only.
        QVERIFY(!db->exec(QStringLiteral("DELETE FROM cp"), &error));
        QVERIFY(error.isReadOnly());
    }
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file must be byte for byte as before, so the open upgraded nothing and wrote nothing.
    QCOMPARE(f.readAll(), before);
    // A missing file is not created.
    const QString missing = m_dir->filePath(QStringLiteral("none.dat"));
    QVERIFY(!Database::openReadOnly(missing, &error));
    QVERIFY(!QFile::exists(missing));
    // A newer file is refused.
    TestDatabase::exec(m_db, QStringLiteral("PRAGMA user_version = 99"));
    QVERIFY(!Database::openReadOnly(m_db, &error));
    QVERIFY(error.isNewerVersion());
}

void TestItemStream::integrityCheckReportsFindings()
{
    // Two hundred rows give the table and its index enough content for a damaged page to matter.
    for (int i = 0; i < 200; ++i)
        add(QStringLiteral("件%1").arg(i), i);
    StoreError error;
    QStringList findings;
    {
        auto db = Database::open(m_db, &error);
        QVERIFY(db->integrityCheck(&findings, &error));
        QCOMPARE(findings, QStringList{QStringLiteral("ok")});
    }
    const qint64 root =
        TestDatabase::scalar(
            m_db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='cp_sl'"))
            .toLongLong();
    const qint64 pageSize =
        TestDatabase::scalar(m_db, QStringLiteral("PRAGMA page_size")).toLongLong();
    QFile f(m_db);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Page n starts at (n - 1) * page_size; a root page of 5 with 4096-byte pages starts at offset
    // 16384.
    QVERIFY(f.seek((root - 1) * pageSize));
    f.write(QByteArray(int(pageSize), '\x33'));
    f.close();
    auto db = Database::openReadOnly(m_db, &error);
    QVERIFY(db);
    // integrityCheck itself succeeds on the damaged file; the problems come back as findings other
    // than "ok".
    QVERIFY(db->integrityCheck(&findings, &error));
    QVERIFY(!findings.isEmpty());
    QVERIFY(findings != QStringList{QStringLiteral("ok")});
}

void TestItemStream::recordSetIdsKeepPosition()
{
    const qint64 a = add(QStringLiteral("甲"), 1);
    const qint64 b = add(QStringLiteral("乙"), 2);
    const qint64 c = add(QStringLiteral("丙"), 3);
    StoreError error;
    auto db = Database::open(m_db, &error);
    // A set larger than it holds ids for reads them all.
    const RecordSet::Source source{QStringLiteral("SELECT id FROM cp ORDER BY sl DESC"),
                                   QStringLiteral("SELECT id FROM cp ORDER BY sl"),
                                   QStringLiteral("SELECT count(*) FROM cp"),
                                   {}};
    // A value of 1 makes the set paged, as isPaged confirms, so it holds only part of the ids
    // itself.
    auto rs = RecordSet::open(*db, QStringLiteral("cp"), source, 1, &error);
    QVERIFY(rs);
    QVERIFY(rs->isPaged());
    // allIds still gives every id in forward order, descending sl (c, b, a), and the last of them,
    // a, is current.
    rs->moveLast();
    QCOMPARE(rs->allIds(), (QVector<qint64>{c, b, a}));
    QCOMPARE(rs->currentId(), a);
    QCOMPARE(rs->recordCount(), 3);
}

XIULAN_TEST_MAIN(TestItemStream)
#include "tst_itemstream.moc"
