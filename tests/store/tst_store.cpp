/*
 * Exercises the local store layer on SQLite files in a temporary directory made afresh before each
 * test function: Database::open refusing files and locks, RecordSet over whole and paged results,
 * the category and dictionary tables, attachment paths and FileOps::moveAside. Rows are mostly
 * written through TestDatabase on the file path before a Database is opened, and some tests change
 * the file again while a Database or RecordSet is open, to see how stale reads fail. Errors are
 * checked as a Chinese description ending in SQLite's own message in fullwidth brackets.
 */
#include "TestDatabase.h"
#include "TestMain.h"

#include "store/attachments/FileOps.h"
#include "store/attachments/StorePaths.h"
#include "store/database/CategoryTable.h"
#include "store/database/Database.h"
#include "store/database/DictionaryTable.h"
#include "store/model/CategoryNames.h"
#include "store/model/Item.h"
#include "store/search/RecordSet.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>

class TestStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void openRefusesWhatIsNoCollection_data();
    void openRefusesWhatIsNoCollection();
    void lockedDatabaseFailsQuickly();
    void recordSetOperations();
    void recordSetRowDeletedMeanwhile();
    void recordSetPaged();
    void categoryNamesCostOneEntryPerCategory();
    void categoryOrderFollowsPid();
    void dictionaryAddsInitialRowOnce();
    void attachmentPaths();
    void moveAsideNeverOverwrites();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // A path, not an open database: init fills it with TestDatabase::create and each test opens
    // its own Database on it.
    QString m_db;
};

void TestStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = m_dir->filePath(QStringLiteral("db.dat"));
    QVERIFY(TestDatabase::create(m_db));
}

void TestStore::openRefusesWhatIsNoCollection_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    // An empty file opens as a database with no tables and reports fl missing, while dropping only
    // dw reports dw, so fl is looked for before dw.
    QTest::newRow("missing") << "missing"
                             << "unable to open database file";
    QTest::newRow("not a database") << "text"
                                    << "file is not a database";
    QTest::newRow("table missing") << "notable"
                                   << "no such table: dw";
    QTest::newRow("empty file") << "empty"
                                << "no such table: fl";
}

void TestStore::openRefusesWhatIsNoCollection()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    const QString path = m_dir->filePath(QStringLiteral("其它 文件.dat"));
    if (kind == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'z'));
    } else if (kind == QLatin1String("notable")) {
        QVERIFY(TestDatabase::create(path));
        QVERIFY(TestDatabase::exec(path, QStringLiteral("DROP TABLE dw")));
    } else if (kind == QLatin1String("empty")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // This is 0 for "missing", which is why the size check below is skipped for it.
    const qint64 sizeBefore = QFileInfo(path).size();
    QString why;
    QVERIFY(!Database::open(path, &why));
    // The user reads a Chinese description with the engine's own text in brackets.
    QVERIFY2(why.endsWith(QStringLiteral("（") + error + QStringLiteral("）")), qPrintable(why));
    // Opening never creates or changes a file.
    QCOMPARE(QFileInfo::exists(path), kind != QLatin1String("missing"));
    if (kind != QLatin1String("missing"))
        QCOMPARE(QFileInfo(path).size(), sizeBefore);
}

void TestStore::lockedDatabaseFailsQuickly()
{
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(m_db).constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    QString why;
    QVERIFY(!Database::open(m_db, &why));
    QCOMPARE(why, QStringLiteral("数据库文件正被其他程序使用（database is locked）"));
    // Once the other connection lets go, the same path opens, so the refused attempt left nothing
    // behind.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(Database::open(m_db, &why));
}

void TestStore::recordSetOperations()
{
    // Rows get sl 10, 20, 30, 40, so descending order puts 藏品4 first and 藏品1 last.
    for (int i = 1; i <= 4; ++i)
        TestDatabase::exec(m_db, QStringLiteral("INSERT INTO cp (name, sl) VALUES (?, ?)"),
                           {QStringLiteral("藏品%1").arg(i), i * 10});
    QString error;
    auto db = Database::open(m_db, &error);
    QVERIFY2(db, qPrintable(error));

    // Only id is selected, yet value() reads name and sl (matched regardless of case): the set is
    // bound to cp and reads other columns of the current row by its id.
    auto empty = RecordSet::query(*db, QStringLiteral("cp"),
                                  QStringLiteral("SELECT id FROM cp WHERE sl>?"), {1000}, &error);
    QVERIFY(empty);
    QVERIFY(empty->bof() && empty->eof());
    QCOMPARE(empty->recordCount(), 0);

    auto rs = RecordSet::query(*db, QStringLiteral("cp"),
                               QStringLiteral("SELECT id FROM cp ORDER BY sl DESC"), {}, &error);
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 4);
    QVERIFY(!rs->bof() && !rs->eof());
    QCOMPARE(rs->value(QStringLiteral("name")).toString(), QStringLiteral("藏品4"));
    rs->moveLast();
    QCOMPARE(rs->value(QStringLiteral("SL")).toInt(), 10);
    rs->moveNext();
    QVERIFY(rs->eof());
    rs->moveFirst();
    rs->movePrevious();
    QVERIFY(rs->bof());
    rs->moveFirst();
    // From the first row, move(2) lands on the third, sl 20; move(5) from there overshoots the
    // four rows and ends at eof rather than on the last row, where value() gives an invalid
    // QVariant and a reason.
    rs->move(2);
    QCOMPARE(rs->value(QStringLiteral("name")).toString(), QStringLiteral("藏品2"));
    rs->move(5);
    QVERIFY(rs->eof());
    QString why;
    QVERIFY(!rs->value(QStringLiteral("name"), &why).isValid());
    QVERIFY(!why.isEmpty());

    auto bad = RecordSet::query(*db, QStringLiteral("cp"),
                                QStringLiteral("SELECT id FROM cp WHERE nosuch=1"), {}, &error);
    QVERIFY(!bad);
    QVERIFY2(error.endsWith(QStringLiteral("（no such column: nosuch）")), qPrintable(error));
}

void TestStore::recordSetRowDeletedMeanwhile()
{
    TestDatabase::exec(m_db, QStringLiteral("INSERT INTO cp (name) VALUES ('a')"));
    QString error;
    auto db = Database::open(m_db, &error);
    auto rs = RecordSet::query(*db, QStringLiteral("cp"), QStringLiteral("SELECT id FROM cp"), {},
                               &error);
    QVERIFY(rs);
    // The row is deleted through another connection after the query; value() then fails, so
    // columns are read when asked for, not when the set is built.
    TestDatabase::exec(m_db, QStringLiteral("DELETE FROM cp"));
    QString why;
    QVERIFY(!rs->value(QStringLiteral("name"), &why).isValid());
    QVERIFY(!why.isEmpty());
}

void TestStore::recordSetPaged()
{
    // Ties in the sort column, so the order rests on the id as well.
    QVERIFY(TestDatabase::exec(
        m_db,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                       "i < 5000) INSERT INTO cp (name, sl) SELECT '藏品' || i, i % 7 FROM n")));
    QString error;
    auto db = Database::open(m_db, &error);
    QVERIFY2(db, qPrintable(error));
    // The Source holds the forward order, the same order reversed, a count query and empty
    // parameters.
    const RecordSet::Source source{QStringLiteral("SELECT id FROM cp ORDER BY sl, id"),
                                   QStringLiteral("SELECT id FROM cp ORDER BY sl DESC, id DESC"),
                                   QStringLiteral("SELECT count(*) FROM cp"),
                                   {}};
    StoreError why;
    auto all = RecordSet::open(*db, QStringLiteral("cp"), source, RecordSet::All, &why);
    QVERIFY(all && !all->isPaged());
    const QVector<qint64> ids = all->allIds();
    QCOMPARE(ids.size(), 5000);

    // A limit equal to the row count still reads the set whole; only the limit of 10 makes it
    // paged.
    auto small = RecordSet::open(*db, QStringLiteral("cp"), source, 5000, &why);
    QVERIFY(small && !small->isPaged());
    auto rs = RecordSet::open(*db, QStringLiteral("cp"), source, 10, &why);
    QVERIFY2(rs, qPrintable(why.description()));
    QVERIFY(rs->isPaged());
    QCOMPARE(rs->recordCount(), 5000);
    QCOMPARE(rs->position(), 0);
    // With ids equal to the i they were named with, the first id is 7, the smallest with sl 0, and
    // the last is 4997, the largest up to 5000 with sl 6.
    QCOMPARE(rs->currentId(), ids.first());
    rs->moveLast();
    QCOMPARE(rs->position(), 4999);
    QCOMPARE(rs->currentId(), ids.last());
    QCOMPARE(rs->value(QStringLiteral("name")).toString(),
             QStringLiteral("藏品%1").arg(ids.last()));
    rs->moveNext();
    QVERIFY(rs->eof());
    QCOMPARE(rs->currentId(), 0);

    // Steps and jumps across window edges see the rows of the whole set.
    quint32 seed = 7;
    rs->moveFirst();
    for (int step = 0; step < 400; ++step) {
        // A fixed-seed linear congruential sequence makes every run take the same 400 steps: kind
        // 0 jumps to a position in 0..4999, kind 1 steps back, kinds 2 and 3 step forward, and
        // running off either end wraps round, so each step is checked against the unpaged ids.
        seed = seed * 1103515245u + 12345u;
        const int kind = int(seed >> 16) % 4;
        if (kind == 0) {
            rs->moveFirst();
            rs->move(qint64(seed >> 8) % 5000);
        } else if (kind == 1) {
            rs->movePrevious();
        } else {
            rs->moveNext();
        }
        if (rs->eof())
            rs->moveFirst();
        if (rs->bof())
            rs->moveLast();
        QCOMPARE(rs->currentId(), ids.at(rs->position()));
    }
    QCOMPARE(rs->allIds(), ids);
    rs->moveFirst();
    rs->move(4998);
    QCOMPARE(rs->currentId(), ids.at(4998));
    // move accepts negative counts: 4998 back from position 4998 is the first row, and one more
    // leaves it at bof.
    rs->move(-4998);
    QCOMPARE(rs->currentId(), ids.first());
    rs->move(-1);
    QVERIFY(rs->bof());

    // A window read after the rows are gone reports the row as deleted.
    rs->moveFirst();
    TestDatabase::exec(m_db, QStringLiteral("DELETE FROM cp"));
    rs->move(2500);
    Item item;
    QVERIFY(!rs->readItem(&item, &why));
    QVERIFY(why.isRowDeleted());
}

void TestStore::categoryNamesCostOneEntryPerCategory()
{
    // The init database starts with no categories, as the size of 2 shows; ids two billion apart
    // still cost two entries, not a table sized by the largest id.
    TestDatabase::exec(m_db, QStringLiteral("INSERT INTO fl (id, pid, fname) VALUES (?, ?, ?)"),
                       {2000000000, 1, QStringLiteral("远处")});
    TestDatabase::exec(m_db, QStringLiteral("INSERT INTO fl (id, pid, fname) VALUES (3, 3, 'x')"));
    QString error;
    auto db = Database::open(m_db, &error);
    QList<Category> all;
    QVERIFY(CategoryTable::all(*db, &all, nullptr));
    CategoryNames names;
    for (const Category& c : all)
        names.set(c.id, c.name);
    QCOMPARE(names.size(), 2);
    QCOMPARE(names.name(2000000000), QStringLiteral("远处"));
    QCOMPARE(names.name(3), QStringLiteral("x"));
    QCOMPARE(names.name(0), QString());
    QCOMPARE(names.name(4), QString());
    QCOMPARE(names.name(5000000000LL), QString());
}

void TestStore::categoryOrderFollowsPid()
{
    // Siblings sort by pid, not by id.
    const QString insert = QStringLiteral("INSERT INTO fl (id, pid, fname, fis1, fis2) VALUES "
                                          "(?, ?, ?, ?, ?)");
    // Rows with fis1 0 and fis2 0 are top level; 子 sits under category 2 and 孙 under 2 and 3.
    TestDatabase::exec(m_db, insert, {1, 9, QStringLiteral("后"), 0, 0});
    TestDatabase::exec(m_db, insert, {2, 5, QStringLiteral("前"), 0, 0});
    TestDatabase::exec(m_db, insert, {3, 3, QStringLiteral("子"), 2, 0});
    TestDatabase::exec(m_db, insert, {4, 4, QStringLiteral("孙"), 2, 3});
    QString error;
    auto db = Database::open(m_db, &error);
    QList<Category> rows;
    QVERIFY(CategoryTable::topLevel(*db, &rows, nullptr));
    QCOMPARE(rows.size(), 2);
    // 前 has pid 5 and 后 pid 9, so 前 comes first although its id is larger.
    QCOMPARE(rows[0].name, QStringLiteral("前"));
    // With 0 as second key only 子 is returned, not its own child 孙.
    QVERIFY(CategoryTable::children(*db, 2, 0, &rows, nullptr));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].level(), 2);
    QVERIFY(CategoryTable::children(*db, 2, 3, &rows, nullptr));
    QCOMPARE(rows[0].name, QStringLiteral("孙"));
    QCOMPARE(rows[0].level(), 3);
}

void TestStore::dictionaryAddsInitialRowOnce()
{
    QString error;
    auto db = Database::open(m_db, &error);
    QStringList texts;
    QVERIFY(DictionaryTable::load(*db, &texts, nullptr));
    QCOMPARE(texts, QStringList(16, QString()));
    QVERIFY(DictionaryTable::load(*db, &texts, nullptr));
    // After two loads dw holds one row, so the initial row is added only once.
    QCOMPARE(TestDatabase::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM dw")).toInt(), 1);
    QVERIFY(DictionaryTable::write(*db, 3, QStringLiteral("清代\r\n民国"), nullptr));
    // A row added after the written one is the row load reads: its dw0 shows as text 0 and the
    // text written to 3 is no longer seen.
    TestDatabase::exec(m_db, QStringLiteral("INSERT INTO dw (dw0) VALUES ('旧')"));
    QVERIFY(DictionaryTable::load(*db, &texts, nullptr));
    QCOMPARE(texts[0], QStringLiteral("旧")); // the newest row wins
    QCOMPARE(texts[3], QString());
}

void TestStore::attachmentPaths()
{
    const QString data = QStringLiteral("/home/藏家/Data/db.dat");
    QCOMPARE(StorePaths::attachmentFolder(data), data + QStringLiteral(".pics"));
    QCOMPARE(StorePaths::monthFolderName(QDate(2026, 5, 3)), QStringLiteral("202605"));
    QCOMPARE(StorePaths::monthFolderName(QDate(2026, 11, 30)), QStringLiteral("202611"));
    QCOMPARE(StorePaths::defaultBackup(data), data + QStringLiteral(".bak"));
    // Stored names use backslashes and resolve under the .pics folder with forward slashes;
    // storedName maps the full path back, and gives nothing for a path outside the folder.
    const QString full = StorePaths::attachmentPath(data, QStringLiteral("202605\\12_coin.jpg"));
    QCOMPARE(full, data + QStringLiteral(".pics/202605/12_coin.jpg"));
    QCOMPARE(StorePaths::storedName(data, full), QStringLiteral("202605\\12_coin.jpg"));
    // Entries that would leave the attachment folder resolve to nothing.
    QCOMPARE(StorePaths::attachmentPath(data, QStringLiteral("..\\..\\secret.txt")), QString());
    QCOMPARE(StorePaths::attachmentPath(data, QStringLiteral("/etc/passwd")), QString());
    QCOMPARE(StorePaths::attachmentPath(data, QStringLiteral("202605\\..\\..\\x")), QString());
    QCOMPARE(StorePaths::storedName(data, QStringLiteral("/tmp/x.jpg")), QString());
}

void TestStore::moveAsideNeverOverwrites()
{
    const QDateTime when(QDate(2026, 2, 3), QTime(9, 5, 7));
    QString first;
    QString second;
    QString error;
    // The aside name adds .damaged- and the time as yyyyMMddhhmmss; the file is moved, so it must
    // be created again before the second call.
    QVERIFY(FileOps::moveAside(m_db, when, &first, &error));
    QCOMPARE(first, m_db + QStringLiteral(".damaged-20260203090507"));
    QVERIFY(TestDatabase::create(m_db));
    // The same time again must give a new name rather than replace the first aside file; both
    // remain and the original path is left free.
    QVERIFY(FileOps::moveAside(m_db, when, &second, &error));
    QVERIFY(second != first);
    QVERIFY(QFileInfo::exists(first) && QFileInfo::exists(second));
    QVERIFY(!QFileInfo::exists(m_db));
}

XIULAN_TEST_MAIN(TestStore)
#include "tst_store.moc"
