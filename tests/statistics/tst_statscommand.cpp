/*
 * Runs the program in its --stats command mode over a three-item fixture and compares the CSV it
 * prints with rows worked out by hand, once for each grouping field. It also checks that a field
 * which cannot be grouped on ends with exit code 2, prints nothing, and lists the allowed fields
 * on standard error. initTestCase builds the fixture once, and every run reads the same data file
 * from the fixture's folder.
 */
#include "ExchangeFixture.h"
#include "ProgramRun.h"
#include "TestMain.h"

#include <QTest>

class TestStatsCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void groupsAsCsv_data();
    void groupsAsCsv();
    void unknownFieldFails();

private:
    ExchangeFixture m_fx;
};

void TestStatsCommand::initTestCase()
{
    QVERIFY(m_fx.create());
    // 青花碗 and 青花盘 share 瓷器; 铜镜 has neither a category nor a state.
    const qint64 porcelain = m_fx.addCategory(QStringLiteral("瓷器"));
    m_fx.addItem(
        {{"name", "青花碗"}, {"f1", porcelain}, {"sl", 2}, {"zt", "在藏"}, {"jz", "1,200 元"}});
    m_fx.addItem(
        {{"name", "青花盘"}, {"f1", porcelain}, {"sl", 3}, {"zt", "在藏, 借出"}, {"jz", "约500"}});
    m_fx.addItem({{"name", "铜镜"}, {"sl", 1}, {"jz", "35.5"}});
}

void TestStatsCommand::groupsAsCsv_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QList<QStringList>>("rows");
    const QStringList header{"分组", "藏品件数", "藏品数量合计", "估计价值合计",
                             "估计价值无法计算的件数"};
    // 瓷器 has 2 items and 2 + 3 = 5 pieces; "1,200 元" counts as 1200, while "约500" adds nothing and
    // is the 1 uncounted item; 铜镜 goes under （未分类） with 35.5.
    QTest::newRow("1级分类") << "1级分类"
                             << QList<QStringList>{header,
                                                   {"瓷器", "2", "5", "1200", "1"},
                                                   {"（未分类）", "1", "1", "35.5", "0"}};
    // The state text is grouped whole: "在藏, 借出" is its own group rather than being split, so 青花盘
    // stands alone with value 0 and one uncounted item.
    QTest::newRow("藏品状态") << "藏品状态"
                              << QList<QStringList>{header,
                                                    {"在藏", "1", "2", "1200", "0"},
                                                    {"在藏, 借出", "1", "3", "0", "1"},
                                                    {"（未填写）", "1", "1", "35.5", "0"}};
}

void TestStatsCommand::groupsAsCsv()
{
    QFETCH(QString, field);
    QFETCH(QList<QStringList>, rows);
    const Run r = runProgram({"--stats", field, "--db", m_fx.dataPath}, m_fx.dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QString problem;
    // parseCsv reports malformed text through problem, which must stay empty even when the rows
    // match.
    QCOMPARE(parseCsv(r.out, &problem), rows);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestStatsCommand::unknownFieldFails()
{
    const Run r = runProgram({"--stats", "藏品名称", "--db", m_fx.dataPath}, m_fx.dir.path());
    // Exit code 2 with empty standard output marks a field that cannot be grouped on.
    QVERIFY2(r.exitCode == 2, qPrintable(describe(r)));
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(QStringLiteral("1级分类、2级分类、3级分类、藏品状态、国别年代、"
                                           "品相等级、材质")),
             qPrintable(describe(r)));
}

XIULAN_TEST_MAIN(TestStatsCommand)
#include "tst_statscommand.moc"
