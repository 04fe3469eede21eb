/*
 * Runs the import program as a child process against a fresh ExchangeFixture collection, then
 * checks its exit code, what it printed and what the database holds afterwards. init builds a new
 * fixture before every test function, so each case starts from an empty collection, and writeCsv
 * overwrites the one input file at m_csv. The table-driven case pairs each exit code with its
 * message. The other cases cover a header mapping file with duplicate updating, refusal while a
 * DatabaseLock is held, and a SIGKILL during the import. That last case reopens the collection to
 * confirm the rollback and sweeps the staged attachment copies.
 */
#include "ExchangeFixture.h"
#include "ProgramRun.h"
#include "TestMain.h"

#include "store/attachments/AttachmentStaging.h"
#include "store/collection/Collection.h"
#include "store/database/DatabaseLock.h"
#include "store/database/SearchIndex.h"

#include <QDirIterator>
#include <QTest>

#include <csignal>

class TestImportCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void exitCodesAndReport_data();
    void exitCodesAndReport();
    void mappingFileAndDuplicates();
    void refusedWhileTheProgramHoldsTheCollection();
    void killedImportLeavesTheCollectionAsItWas();

private:
    void writeCsv(const QByteArray& bytes);
    // Recreated by init for every test function, so no rows or files carry over between cases.
    std::unique_ptr<ExchangeFixture> m_fx;
    QString m_csv;
};

void TestImportCommand::init()
{
    m_fx = std::make_unique<ExchangeFixture>();
    QVERIFY(m_fx->create());
    // Every case writes its input to this single path inside the fixture directory.
    m_csv = m_fx->dir.filePath(QStringLiteral("in.csv"));
}

void TestImportCommand::writeCsv(const QByteArray& bytes)
{
    QFile f(m_csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The QFile destructor closes and flushes the file before the caller starts the program.
    f.write(bytes);
}

void TestImportCommand::exitCodesAndReport_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("said"); // on stdout for 0 and 3, on stderr for 1 and 2
    QTest::newRow("done") << QByteArray("藏品名称,藏品数量\n甲,1\n乙,2\n") << QStringList() << 0
                          << 2 << QStringLiteral("新增藏品 2 件");
    QTest::newRow("rows refused") << QByteArray("藏品名称,藏品数量\n甲,1\n乙,-2\n") << QStringList()
                                  << 3 << 1 << QStringLiteral("第 3 行：藏品数量“-2”不能是负数");
    // A dry run exits 0 and says so, but writes no rows.
    QTest::newRow("dry run") << QByteArray("藏品名称,藏品数量\n甲,1\n") << QStringList{"--dry-run"}
                             << 0 << 0 << QStringLiteral("试导入");
    // File-level problems such as a header with no data rows exit with 1 and write nothing.
    QTest::newRow("header only") << QByteArray("藏品名称,藏品数量\n") << QStringList() << 1 << 0
                                 << QStringLiteral("只有标题行");
    QTest::newRow("no name column") << QByteArray("颜色,藏品数量\n红,1\n") << QStringList() << 1
                                    << 0 << QStringLiteral("藏品名称");
    // An unknown --on-duplicate mode is a usage error: exit 2, a pointer to --help on stderr, and
    // no rows.
    QTest::newRow("wrong duplicate mode")
        << QByteArray("藏品名称\n甲\n") << QStringList{"--on-duplicate", "merge"} << 2 << 0
        << QStringLiteral("xiulan: --on-duplicate 只能是 skip、update 或 add：merge\n请用“xiulan "
                          "--help”");
}

void TestImportCommand::exitCodesAndReport()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, extra);
    QFETCH(int, exitCode);
    QFETCH(int, items);
    QFETCH(QString, said);
    writeCsv(csv);
    // The fixture directory is the working directory, and the extra arguments from the data row go
    // last.
    const Run r = runProgram(QStringList{"--import-csv", m_csv, "--db", m_fx->dataPath} + extra,
                             m_fx->dir.path());
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    QVERIFY2((exitCode == 1 || exitCode == 2 ? r.err : r.out).contains(said),
             qPrintable(describe(r)));
    // The count is checked on every path, so failures and dry runs are proven to leave the table
    // as it was.
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath, "SELECT COUNT(*) FROM cp").toInt(), items);
}

void TestImportCommand::mappingFileAndDuplicates()
{
    // The existing item carries bh A1, so the first CSV row collides with it.
    m_fx->addItem({{"name", "旧"}, {"bh", "A1"}, {"sl", 1}});
    // The semicolon delimiter, CRLF line endings and unfamiliar headers mean only the mapping file
    // can tie these columns to fields.
    writeCsv("Title;Number;Qty\r\n新;A1;5\r\n另;B2;6\r\n");
    const QString mapping = m_fx->dir.filePath(QStringLiteral("map.txt"));
    QFile f(mapping);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Each mapping line is a source header, '=', and the caption of the target field.
    f.write("Title=藏品名称\nNumber=自定义编号\nQty=藏品数量\n");
    f.close();
    const Run r = runProgram({"--import-csv", m_csv, "--db", m_fx->dataPath, "--mapping", mapping,
                              "--on-duplicate", "update"},
                             m_fx->dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY2(r.out.contains(QStringLiteral("新增藏品 1 件，更新藏品 1 件")), qPrintable(r.out));
    // name || sl joins name and quantity. The old row 旧1 became 新5 in place and 另6 was added after
    // it, in id order.
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath,
                                  "SELECT group_concat(name || sl, ',') FROM cp ORDER BY id")
                 .toString(),
             QStringLiteral("新5,另6"));
}

void TestImportCommand::refusedWhileTheProgramHoldsTheCollection()
{
    writeCsv("藏品名称\n甲\n");
    DatabaseLock lock;
    // The test process itself holds the lock while the child runs.
    QCOMPARE(lock.acquire(m_fx->dataPath), DatabaseLock::Result::Acquired);
    const Run r = runProgram({"--import-csv", m_csv, "--db", m_fx->dataPath}, m_fx->dir.path());
    // Holding the lock makes the program exit 1, saying the collection is in use by another
    // running program, and add no rows.
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("正在被另一个运行中的程序使用")), qPrintable(r.err));
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath, "SELECT COUNT(*) FROM cp").toInt(), 0);
}

void TestImportCommand::killedImportLeavesTheCollectionAsItWas()
{
    m_fx->addItem({{"name", "旧"}});
    QFile picture(m_fx->dir.filePath(QStringLiteral("p.bin")));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    // A 64 KiB file is attached to every row, so the 4000 copies are still under way when the kill
    // comes.
    picture.write(QByteArray(64 * 1024, 'p'));
    picture.close();
    QByteArray csv = "藏品名称,所属分类,藏品附件\n";
    // 4000 rows spread over 50 categories through i % 50, each naming p.bin.
    for (int i = 0; i < 4000; ++i)
        csv += QStringLiteral("藏品%1,类%2,p.bin\n").arg(i).arg(i % 50).toUtf8();
    writeCsv(csv);
    // Captures the names before the import, which here is just the one pre-existing item.
    const QString before =
        TestDatabase::scalar(m_fx->dataPath, "SELECT group_concat(name) FROM cp").toString();

    // Killed while it copies the files: rows written, nothing committed.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_CONFIG_HOME point into the fixture, so the child reads and writes no real user
    // configuration.
    env.insert(QStringLiteral("HOME"), m_fx->dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_fx->dir.filePath(QStringLiteral("config")));
    p.setProcessEnvironment(env);
    // Started with QProcess directly rather than runProgram, so the test keeps the process handle
    // and can kill it mid-run.
    p.start(QStringLiteral(XIULAN_PROGRAM), {"--import-csv", m_csv, "--db", m_fx->dataPath});
    QVERIFY(p.waitForStarted());
    const QString staging = m_fx->pics() + QStringLiteral("/.staging");
    // Waits up to 60 s for at least 20 staging subdirectories, which shows that copying has begun.
    QTRY_VERIFY_WITH_TIMEOUT(
        QDir(staging).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() >= 20, 60000);
    ::kill(pid_t(p.processId()), SIGKILL);
    QVERIFY(p.waitForFinished());

    // The next open rolls the journal back; the next start's sweep removes the copies.
    Collection collection;
    StoreError error;
    // Opening must succeed despite the leftover journal.
    QVERIFY2(collection.open(m_fx->dataPath, &error), qPrintable(error.description()));
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath, "SELECT group_concat(name) FROM cp").toString(),
             before);
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath, "SELECT COUNT(*) FROM fl").toInt(), 0);
    // The import had taken the index's triggers off: they are back.
    QCOMPARE(SearchIndex::state(*collection.database()), SearchIndex::State::Ready);
    const AttachmentStaging::SweepResult swept =
        AttachmentStaging::sweep(*collection.database(), m_fx->pics());
    // The sweep must delete the staged copies, place none of them and leave nothing unremoved.
    QVERIFY(swept.removed > 0);
    QCOMPARE(swept.placed, 0);
    QVERIFY(swept.leftBehind.isEmpty());
    // Walks every file, hidden ones included, under the pictures folder. The first leftover path
    // becomes the failure message.
    QDirIterator left(m_fx->pics(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));
}

XIULAN_TEST_MAIN(TestImportCommand)
#include "tst_importcommand.moc"
