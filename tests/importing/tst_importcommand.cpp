#include "ExchangeFixture.h"
#include "ProgramRun.h"
#include "TestMain.h"

#include "store/DatabaseLock.h"

#include <QTest>

class TestImportCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void exitCodesAndReport_data();
    void exitCodesAndReport();
    void mappingFileAndDuplicates();
    void refusedWhileTheProgramHoldsTheCollection();

private:
    void writeCsv(const QByteArray& bytes);
    std::unique_ptr<ExchangeFixture> m_fx;
    QString m_csv;
};

void TestImportCommand::init()
{
    m_fx = std::make_unique<ExchangeFixture>();
    QVERIFY(m_fx->create());
    m_csv = m_fx->dir.filePath(QStringLiteral("in.csv"));
}

void TestImportCommand::writeCsv(const QByteArray& bytes)
{
    QFile f(m_csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void TestImportCommand::exitCodesAndReport_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("said"); // on stdout for 0 and 2, on stderr for 1
    QTest::newRow("done") << QByteArray("藏品名称,藏品数量\n甲,1\n乙,2\n") << QStringList() << 0
                          << 2 << QStringLiteral("新增藏品 2 件");
    QTest::newRow("rows refused") << QByteArray("藏品名称,藏品数量\n甲,1\n乙,-2\n") << QStringList()
                                  << 2 << 1 << QStringLiteral("第 3 行：藏品数量“-2”不能是负数");
    QTest::newRow("dry run") << QByteArray("藏品名称,藏品数量\n甲,1\n") << QStringList{"--dry-run"}
                             << 0 << 0 << QStringLiteral("试导入");
    QTest::newRow("header only") << QByteArray("藏品名称,藏品数量\n") << QStringList() << 1 << 0
                                 << QStringLiteral("只有标题行");
    QTest::newRow("no name column") << QByteArray("颜色,藏品数量\n红,1\n") << QStringList() << 1
                                    << 0 << QStringLiteral("藏品名称");
    QTest::newRow("wrong duplicate mode")
        << QByteArray("藏品名称\n甲\n") << QStringList{"--on-duplicate", "merge"} << 1 << 0
        << QStringLiteral("--on-duplicate");
}

void TestImportCommand::exitCodesAndReport()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, extra);
    QFETCH(int, exitCode);
    QFETCH(int, items);
    QFETCH(QString, said);
    writeCsv(csv);
    const Run r = runProgram(QStringList{"--import-csv", m_csv, "--db", m_fx->dataPath} + extra,
                             m_fx->dir.path());
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    QVERIFY2((exitCode == 1 ? r.err : r.out).contains(said), qPrintable(describe(r)));
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath, "SELECT COUNT(*) FROM cp").toInt(), items);
}

void TestImportCommand::mappingFileAndDuplicates()
{
    m_fx->addItem({{"name", "旧"}, {"bh", "A1"}, {"sl", 1}});
    writeCsv("Title;Number;Qty\r\n新;A1;5\r\n另;B2;6\r\n");
    const QString mapping = m_fx->dir.filePath(QStringLiteral("map.txt"));
    QFile f(mapping);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Title=藏品名称\nNumber=自定义编号\nQty=藏品数量\n");
    f.close();
    const Run r = runProgram({"--import-csv", m_csv, "--db", m_fx->dataPath, "--mapping", mapping,
                              "--on-duplicate", "update"},
                             m_fx->dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY2(r.out.contains(QStringLiteral("新增藏品 1 件，更新藏品 1 件")), qPrintable(r.out));
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath,
                                  "SELECT group_concat(name || sl, ',') FROM cp ORDER BY id")
                 .toString(),
             QStringLiteral("新5,另6"));
}

void TestImportCommand::refusedWhileTheProgramHoldsTheCollection()
{
    writeCsv("藏品名称\n甲\n");
    DatabaseLock lock;
    QCOMPARE(lock.acquire(m_fx->dataPath), DatabaseLock::Result::Acquired);
    const Run r = runProgram({"--import-csv", m_csv, "--db", m_fx->dataPath}, m_fx->dir.path());
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("正在被另一个运行中的程序使用")), qPrintable(r.err));
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath, "SELECT COUNT(*) FROM cp").toInt(), 0);
}

XIULAN_TEST_MAIN(TestImportCommand)
#include "tst_importcommand.moc"
