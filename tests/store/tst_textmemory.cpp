/*
 * Checks that TextMemory's in-memory contains search over the name column gives the same ids, in
 * the same order, as the SQL scan that SearchQuery builds. The data is a fixture of unusual stored
 * values, seeded fresh for each test. init creates a database file, inserts sixteen rows in one
 * transaction and keeps a Database open on it. Each test first calls hold so the column is loaded,
 * then compares fromMemory either with scan or with a fixed id list. Other tests write through a
 * Collection, through a second opening of the file by path, or through a plain exec that reports
 * no row, and check whether the memory keeps answering or must be read again with waitUntilHeld.
 */
#include "TestDatabase.h"
#include "TestMain.h"

#include "store/collection/Collection.h"
#include "store/collection/CollectionWrite.h"
#include "store/database/Database.h"
#include "store/database/SearchIndex.h"
#include "store/database/Transaction.h"
#include "store/model/FieldTable.h"
#include "store/search/SearchQuery.h"
#include "store/search/TextMemory.h"

#include <QTemporaryDir>

// The contains search from the copies of the texts in memory: exactly the
// rows and order of the SQL scan, also for texts LIKE reads by its own rules,
// and never stale after a write by this program or another one.
class TestTextMemory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sameAnswersAsTheScan_data();
    void sameAnswersAsTheScan();
    void ownWritesAreSeenAtOnce();
    void otherWritersDropTheCopy();
    void unreportedWritesDropTheCopy();
    void closingWhileReadingEnds();

private:
    // Runs the SQL that SearchQuery::build makes for c on m_db and collects the first column of
    // each row. If the statement ends in an error, -1 is appended, so the comparison with the
    // memory's answer fails instead of passing on a short list.
    QList<qint64> scan(const store::SearchCriteria& c);
    // The memory's answer; fails the test when it could not answer.
    bool fromMemory(Database& db, const store::SearchCriteria& c, QList<qint64>* out);
    // prepare starts loading column and waitUntilHeld must report it held; QVERIFY here returns
    // only from hold itself, though the failure is still recorded for the test.
    void hold(Database& db, const QString& column);

    // A new temporary folder per test function, so each test starts from the same sixteen rows and
    // no write carries over.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // The test's own connection; some tests reset it so that a Collection or a newly opened
    // Database is the one in use.
    std::unique_ptr<Database> m_db;
};

namespace {

int nameField()
{
    return FieldTable::byColumn(QStringLiteral("name"))->searchIndex;
}

// A contains search on the name column; f1 or f2 left at 0 puts no limit on that category level,
// as the "level 2 without level 1" row relies on.
store::SearchCriteria criteria(const QString& keyword, qint64 f1 = 0, qint64 f2 = 0)
{
    store::SearchCriteria c;
    c.fieldIndex = nameField();
    c.keyword = keyword;
    c.f1 = f1;
    c.f2 = f2;
    return c;
}

} // namespace

void TestTextMemory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("db.dat"));
    QVERIFY(TestDatabase::create(m_path));
    // Texts as other programs may have stored them: mixed case, CJK, four-byte
    // characters, LIKE's wildcards, a NUL inside, broken and overlong UTF-8,
    // numbers, an empty text; rows marked deleted, categories stored oddly.
    const char* const rows[] = {
        "INSERT INTO cp (id, name, f1, f2) VALUES (1, 'Qing Vase 青花瓶', 1, 10)",
        "INSERT INTO cp (id, name, f1, f2) VALUES (2, 'qing bowl 青花碗', 1, 11)",
        "INSERT INTO cp (id, name, f1, f2) VALUES (3, '梅瓶 😀 %_\\ end', 2, 20)",
        "INSERT INTO cp (id, name, f1) VALUES (4, CAST(X'E7939600E7939F' AS TEXT), 1)",
        "INSERT INTO cp (id, name, f1) VALUES (5, CAST(X'E793B680E7939F' AS TEXT), 1)",
        "INSERT INTO cp (id, name, f1) VALUES (6, CAST(X'F087939620' AS TEXT), 1)",
        "INSERT INTO cp (id, name, f1) VALUES (7, X'E793B6', 1)",
        "INSERT INTO cp (id, name, f1) VALUES (8, 12345, 1)",
        "INSERT INTO cp (id, name, f1) VALUES (9, 1.5, 1)",
        "INSERT INTO cp (id, name, f1) VALUES (10, '', 1)",
        "INSERT INTO cp (id, name, f1, del) VALUES (11, '青花瓶 deleted', 1, 1)",
        "INSERT INTO cp (id, name, f1) VALUES (12, '青花瓶 text category', 'x1')",
        "INSERT INTO cp (id, name, f1) VALUES (13, '青花瓶 huge category', 9999999999)",
        "INSERT INTO cp (id, name, f1, f2) VALUES (14, 'QING VASE 瓶瓶', 1, 10)",
        "INSERT INTO cp (id, name, f1, del) VALUES (15, '瓶 del 2', 1, 2)",
        "INSERT INTO cp (id, name, f1) VALUES (16, CAST(X'EDA080E7939F' AS TEXT), 1)",
    };
    StoreError error;
    // The file made by TestDatabase::create is opened here, and the fixture rows go in through
    // this same connection.
    m_db = Database::open(m_path, &error);
    QVERIFY2(m_db, qPrintable(error.description()));
    // All inserts are committed together once every one has succeeded.
    Transaction t(*m_db);
    for (const char* sql : rows)
        QVERIFY2(m_db->exec(QString::fromUtf8(sql), nullptr), sql);
    QVERIFY(t.commit());
}

void TestTextMemory::cleanup()
{
    // The connection is closed before the folder is deleted, because the database file lives
    // inside it.
    m_db.reset();
    m_dir.reset();
}

QList<qint64> TestTextMemory::scan(const store::SearchCriteria& c)
{
    const store::SearchQuery q = store::SearchQuery::build(c); // no index: the plain scan
    Statement s(*m_db, q.sql);
    s.bindAll(q.binds);
    QList<qint64> out;
    while (s.next())
        out.append(s.int64(0));
    if (s.storeError().isError())
        out.append(-1);
    return out;
}

bool TestTextMemory::fromMemory(Database& db, const store::SearchCriteria& c, QList<qint64>* out)
{
    QVector<qint64> ids;
    StoreError error;
    // search returns whether the memory could answer; error is checked as well, so an answer that
    // comes with an error counts as no answer.
    const bool answered = TextMemory::of(db).search(c, &ids, &error);
    *out = ids;
    return answered && !error.isError();
}

void TestTextMemory::hold(Database& db, const QString& column)
{
    TextMemory::of(db).prepare(column);
    QVERIFY(TextMemory::of(db).waitUntilHeld(column));
}

// Each row gives a keyword and category filters, with 0 meaning no filter. The rows cover CJK
// text, Latin text in another case, LIKE's wildcard characters as the keyword, a four-byte
// character, numbers stored as integer and real, text after an embedded NUL, the replacement
// character U+FFFD and a keyword that matches nothing. In each case the memory must do whatever
// the scan does.
void TestTextMemory::sameAnswersAsTheScan_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<qint64>("f1");
    QTest::addColumn<qint64>("f2");
    QTest::newRow("one CJK character") << QStringLiteral("瓶") << qint64(0) << qint64(0);
    QTest::newRow("two CJK characters") << QStringLiteral("青花") << qint64(0) << qint64(0);
    QTest::newRow("Latin in the other case") << QStringLiteral("QING v") << qint64(0) << qint64(0);
    QTest::newRow("in a category") << QStringLiteral("瓶") << qint64(1) << qint64(0);
    // Rows 1 and 14 are the only ones with f2 10, and they differ in the case of their Latin text.
    QTest::newRow("in a level 2 category") << QStringLiteral("qing") << qint64(1) << qint64(10);
    // Only row 2 has f2 11, so this checks that level 2 is applied even when level 1 is left at 0.
    QTest::newRow("level 2 without level 1") << QStringLiteral("qing") << qint64(0) << qint64(11);
    // Besides row 1, this text is in row 11 (marked deleted), row 12 (f1 stored as text) and row
    // 13 (f1 too large for 32 bits); the memory must keep or drop each one as the scan does.
    QTest::newRow("a text category") << QStringLiteral("青花瓶") << qint64(0) << qint64(0);
    QTest::newRow("LIKE's wildcards") << QStringLiteral("%_\\") << qint64(0) << qint64(0);
    QTest::newRow("four-byte character") << QStringLiteral("😀") << qint64(0) << qint64(0);
    // Rows 8 and 9 store numbers, not text; 234 lies inside 12345, so the memory must match the
    // number's text form as the scan does.
    QTest::newRow("digits of a number") << QStringLiteral("234") << qint64(0) << qint64(0);
    QTest::newRow("a real number") << QStringLiteral("1.5") << qint64(0) << qint64(0);
    QTest::newRow("after a NUL") << QStringLiteral("瓟") << qint64(0) << qint64(0);
    QTest::newRow("replacement character") << QStringLiteral("\uFFFD") << qint64(0) << qint64(0);
    QTest::newRow("none") << QStringLiteral("不在") << qint64(0) << qint64(0);
}

void TestTextMemory::sameAnswersAsTheScan()
{
    QFETCH(QString, keyword);
    QFETCH(qint64, f1);
    QFETCH(qint64, f2);
    hold(*m_db, QStringLiteral("name"));
    const store::SearchCriteria c = criteria(keyword, f1, f2);
    QList<qint64> memory;
    QVERIFY(fromMemory(*m_db, c, &memory));
    // The scan is the reference: the same ids in the same order, not only the same set.
    QCOMPARE(memory, scan(c));
}

void TestTextMemory::ownWritesAreSeenAtOnce()
{
    // m_db is closed so the Collection's connection does all the writing on the file.
    m_db.reset();
    Collection collection;
    StoreError error;
    QVERIFY2(collection.open(m_path, &error), qPrintable(error.description()));
    Database& db = *collection.database();
    // Held before the writes and never waited on again, so the answers below must come from a copy
    // that the reported writes have already updated.
    hold(db, QStringLiteral("name"));
    auto write = [&](const QString& sql, qint64 id) {
        CollectionWrite w(collection);
        QVERIFY(w.isActive());
        Statement s(w.db(), sql);
        QVERIFY2(s.exec(), qPrintable(s.error()));
        // itemChanged reports the touched row; this report is what lets the memory follow the
        // write, unlike the unreported exec in unreportedWritesDropTheCopy.
        w.itemChanged(id);
        QVERIFY(w.commit());
    };
    write(QStringLiteral("UPDATE cp SET name='改名 碗' WHERE id=1"), 1);
    write(QStringLiteral("INSERT INTO cp (id, name, f1) VALUES (40, '新的青花瓶', 1)"), 40);
    write(QStringLiteral("UPDATE cp SET del=1 WHERE id=14"), 14);
    m_db.reset();
    QList<qint64> memory;
    QVERIFY(fromMemory(db, criteria(QStringLiteral("瓶")), &memory));
    // Rows 3, 12 and 13 keep 瓶 and 40 is new. Row 1 lost it in the rename and row 14 was just
    // deleted. Rows 11 and 15 were already marked, 15 with del=2, which also counts as deleted
    // here.
    QCOMPARE(memory, (QList<qint64>{3, 12, 13, 40}));
    QVERIFY(fromMemory(db, criteria(QStringLiteral("碗")), &memory));
    // After its rename, row 1 matches 碗 alongside row 2, in id order.
    QCOMPARE(memory, (QList<qint64>{1, 2}));
    // The number of live items follows the writes without a count of the table.
    Statement live(db, QStringLiteral("SELECT count(*) FROM cp WHERE del=0"));
    QVERIFY(live.next());
    // The memory's live count must equal SQL's count of del=0 rows after one insert and one
    // deletion.
    QCOMPARE(TextMemory::of(db).liveCount(nullptr), live.int64(0));
}

void TestTextMemory::otherWritersDropTheCopy()
{
    hold(*m_db, QStringLiteral("name"));
    QList<qint64> memory;
    QVERIFY(fromMemory(*m_db, criteria(QStringLiteral("碗")), &memory));
    QCOMPARE(memory, (QList<qint64>{2}));
    // TestDatabase::exec opens the file by path on its own, so this program's TextMemory gets no
    // report of either update.
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("UPDATE cp SET del=1 WHERE id=1")));
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("UPDATE cp SET name='碗' WHERE id=3")));
    // Stale: SQL counts and answers until the copy is read again.
    QCOMPARE(TextMemory::of(*m_db).liveCount(nullptr), -1);
    // After the read, row 3's new name shows in the answer; row 1's deletion affects only the live
    // count, since its name never held 碗.
    QVERIFY(TextMemory::of(*m_db).waitUntilHeld(QStringLiteral("name")));
    QVERIFY(fromMemory(*m_db, criteria(QStringLiteral("碗")), &memory));
    QCOMPARE(memory, (QList<qint64>{2, 3}));
}

void TestTextMemory::unreportedWritesDropTheCopy()
{
    hold(*m_db, QStringLiteral("name"));
    // The same connection writes, but no changed row is reported; the memory must then decline to
    // answer rather than give the old result.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE cp SET name='碗' WHERE id=3"), nullptr));
    QList<qint64> memory;
    QVERIFY(!fromMemory(*m_db, criteria(QStringLiteral("碗")), &memory));
    // No second prepare is made: waitUntilHeld must bring the column back by itself.
    QVERIFY(TextMemory::of(*m_db).waitUntilHeld(QStringLiteral("name")));
    QVERIFY(fromMemory(*m_db, criteria(QStringLiteral("碗")), &memory));
    QCOMPARE(memory, (QList<qint64>{2, 3}));
}

void TestTextMemory::closingWhileReadingEnds()
{
    // 25,000 rows: the read takes a few chunks; the connection closes amid it.
    // Indexed in bulk, as an import does.
    Transaction t(*m_db);
    bool suspended = false;
    // suspend must report that it did suspend, so that resume below is the step that indexes the
    // bulk rows.
    QVERIFY(SearchIndex::suspend(*m_db, &suspended, nullptr) && suspended);
    // Inserts ids 100 to 25100, 25001 rows in all, each named 青花瓶 followed by its id.
    QVERIFY(m_db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 "
                                      "FROM n WHERE i < 25100) INSERT INTO cp (id, name, f1) "
                                      "SELECT i, '青花瓶' || i, 1 FROM n"),
                       nullptr));
    QVERIFY(SearchIndex::resume(*m_db, 99, {}, {}, nullptr));
    QVERIFY(t.commit());
    // The table is now large enough for worthHolding to say yes; prepare then starts a read that
    // the reset just after it cuts short.
    QVERIFY(TextMemory::worthHolding(*m_db));
    TextMemory::of(*m_db).prepare(QStringLiteral("name"));
    m_db.reset();
    StoreError error;
    // A new connection on the same file must still be able to hold the column after the
    // interrupted read.
    m_db = Database::open(m_path, &error);
    QVERIFY(m_db);
    hold(*m_db, QStringLiteral("name"));
    QList<qint64> memory;
    // 瓶2510 matches only 青花瓶2510 and 青花瓶25100, because ids from 25101 up were not inserted, so two
    // ids.
    QVERIFY(fromMemory(*m_db, criteria(QStringLiteral("瓶2510")), &memory));
    QCOMPARE(memory, scan(criteria(QStringLiteral("瓶2510"))));
    QCOMPARE(memory.size(), 2);
}

XIULAN_TEST_MAIN(TestTextMemory)
#include "tst_textmemory.moc"
