/*
 * Opens the statistics window from the main window's action over a three-item collection and
 * checks the grouped table, chart, uncounted list and CSV and PNG export against totals worked out
 * by hand. init builds two categories and three items with value and state columns, then starts
 * the main window. open() triggers the action and looks up the window, and child<T>() then
 * searches it by object name. Checks on the table go through rows(), and they poll with QTRY_
 * because the table and chart settle only once the window has finished reading.
 */
#include "ExchangeFixture.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "statistics/StatisticsController.h"
#include "statistics/StatisticsWindow.h"

#include <QAbstractButton>
#include <QAbstractSeries>
#include <QAction>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

namespace {

// The table's rows as "分组|件数|数量合计|估计价值合计".
QStringList rows(QTableWidget* table)
{
    // Each row's cells are joined with '|' so a whole table compares as one QStringList; every
    // cell must hold an item, since item(r, c) is used unchecked.
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(r, c)->text();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestStatisticsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void opensFromTheActionWithTheTable_data();
    void opensFromTheActionWithTheTable();
    void followsWritesAndSearches();
    void emptyWhileTheCollectionIsClosed();
    void savesCsv();

private:
    StatisticsWindow* open();
    // Returns nullptr until open() has found the window, so a lookup made too early fails the
    // check instead of searching a stale pointer.
    template <typename T> T* child(const QString& name)
    {
        return m_window ? m_window->findChild<T*>(name) : nullptr;
    }
    std::unique_ptr<TestHarness> m_h;
    StatisticsWindow* m_window = nullptr;
    // Id of the 钱币 category, reused by the search in followsWritesAndSearches and by the item
    // added there.
    qint64 m_coins = 0;
};

void TestStatisticsWindow::init()
{
    m_h = std::make_unique<TestHarness>();
    TestHarness& h = *m_h;
    QVERIFY(h.createDefaultDatabase());
    m_coins = h.addCategory(QStringLiteral("钱币"));
    const qint64 stamps = h.addCategory(QStringLiteral("邮票"));
    const qint64 a = h.addItem(QStringLiteral("开元通宝"), 30, m_coins);
    const qint64 b = h.addItem(QStringLiteral("猴票"), 1, stamps);
    const qint64 c = h.addItem(QStringLiteral("袁大头"), 7, m_coins);
    // Worked values: "1,200 元" counts as 1200 and "80.5" as 80.5, giving 1280.5 for 钱币; "约500"
    // cannot be read as a number, so 邮票 adds 0 and one item that cannot be counted.
    QVERIFY(h.setItemColumn(a, QStringLiteral("jz"), QStringLiteral("1,200 元")));
    QVERIFY(h.setItemColumn(b, QStringLiteral("jz"), QStringLiteral("约500")));
    QVERIFY(h.setItemColumn(c, QStringLiteral("jz"), QStringLiteral("80.5")));
    // Only a and c get a state, so grouping by 藏品状态 puts 猴票 under （未填写）.
    QVERIFY(h.setItemColumn(a, QStringLiteral("zt"), QStringLiteral("在藏")));
    QVERIFY(h.setItemColumn(c, QStringLiteral("zt"), QStringLiteral("在藏")));
    h.startWindow();
    QVERIFY(h.window()->results().isShown());
    // Cleared so that child<>() returns nullptr until this test's own open() runs.
    m_window = nullptr;
}

void TestStatisticsWindow::cleanup()
{
    if (m_h)
        VERIFY_BOXES(*m_h);
    m_h.reset();
}

StatisticsWindow* TestStatisticsWindow::open()
{
    // Returns nullptr when the action is missing, so the callers' QVERIFY(open()) fails instead of
    // crashing.
    auto* action = m_h->find<QAction>(QStringLiteral("actionStatistics"));
    if (!action)
        return nullptr;
    action->trigger();
    // Looked up again after every trigger; the check after close() relies on a second trigger
    // yielding the same object.
    m_window = m_h->find<StatisticsWindow>(QStringLiteral("StatisticsWindow"));
    return m_window;
}

void TestStatisticsWindow::opensFromTheActionWithTheTable_data()
{
    QTest::addColumn<QString>("grouping");
    QTest::addColumn<QStringList>("expected");
    // 钱币 holds 2 items with 30 + 7 = 37 pieces, valued 1200 + 80.5 = 1280.5; 邮票 holds 1 piece
    // whose "约500" is not counted, so 0; 合计 is 3 items, 38 pieces, 1280.5.
    QTest::newRow("1级分类") << "1级分类"
                             << QStringList{"钱币|2|37|1280.5", "邮票|1|1|0", "合计|3|38|1280.5"};
    // a and c are both 在藏, so that group has the same 37 pieces and 1280.5 as 钱币; 猴票 has no state.
    QTest::newRow("藏品状态") << "藏品状态"
                              << QStringList{"在藏|2|37|1280.5", "（未填写）|1|1|0",
                                             "合计|3|38|1280.5"};
}

void TestStatisticsWindow::opensFromTheActionWithTheTable()
{
    QFETCH(QString, grouping);
    QFETCH(QStringList, expected);
    QVERIFY(open());
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->isWindow());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("藏品统计"));
    auto* combo = child<QComboBox>(QStringLiteral("StatsGrouping"));
    // Choosing by text keeps the data rows independent of the combo's item order.
    combo->setCurrentIndex(combo->findText(grouping));
    QTRY_COMPARE(rows(child<QTableWidget>(QStringLiteral("StatsTable"))), expected);
    QTRY_VERIFY(!m_window->isReading());
    // Once reading has ended the chart holds exactly one series.
    QVERIFY(child<QChartView>(QStringLiteral("StatsChart"))->chart()->series().size() == 1);
    child<QAbstractButton>(QStringLiteral("StatsShowUncounted"))->click();
    auto* list = child<QPlainTextEdit>(QStringLiteral("StatsUncountedText"));
    QVERIFY(list && list->isVisible());
    // The single uncounted entry is 猴票: the number 2, its name and its raw value, separated by
    // tabs.
    QCOMPARE(list->toPlainText(), QStringLiteral("2\t猴票\t约500"));
    // The action brings back the one window.
    m_window->close();
    // Comparing pointers shows that the action shows the closed window again instead of building a
    // new one.
    QCOMPARE(open(), m_window);
    QVERIFY(m_window->isVisible());
}

void TestStatisticsWindow::followsWritesAndSearches()
{
    QVERIFY(open());
    auto* table = child<QTableWidget>(QStringLiteral("StatsTable"));
    // From here the counts follow the main window's current results instead of the whole
    // collection.
    child<QComboBox>(QStringLiteral("StatsScope"))->setCurrentIndex(1); // 当前检索结果

    store::SearchCriteria coins;
    coins.f1 = m_coins;
    StoreError error;
    // Searching on f1 = 钱币 leaves only 开元通宝 and 袁大头, so 邮票 drops out and 合计 equals 钱币.
    QCOMPARE(m_h->window()->results().run(coins, {}, &error), SearchResults::Outcome::Found);
    QTRY_COMPARE(rows(table), (QStringList{"钱币|2|37|1280.5", "合计|2|37|1280.5"}));

    // Another write, announced by the collection, is counted.
    m_h->addItem(QStringLiteral("光绪元宝"), 5, m_coins);
    // The window recounts on this signal: 5 more pieces give 3 items and 42 pieces, while the
    // value stays 1280.5 because the new item has no jz.
    Q_EMIT m_h->window()->collection().itemsChanged({});
    QTRY_COMPARE(rows(table), (QStringList{"钱币|3|42|1280.5", "合计|3|42|1280.5"}));

    // Whole collection again: 4 items and 38 + 5 = 43 pieces.
    child<QComboBox>(QStringLiteral("StatsScope"))->setCurrentIndex(0);
    QTRY_COMPARE(rows(table).constLast(), QStringLiteral("合计|4|43|1280.5"));
}

void TestStatisticsWindow::emptyWhileTheCollectionIsClosed()
{
    QVERIFY(open());
    auto* table = child<QTableWidget>(QStringLiteral("StatsTable"));
    QTRY_COMPARE(table->rowCount(), 3);
    Collection& collection = m_h->window()->collection();
    collection.close();
    // Checked without QTRY: closing the collection empties the table, the status and the chart at
    // once.
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(child<QLabel>(QStringLiteral("StatsStatus"))->text(), QStringLiteral("没有藏品。"));
    QVERIFY(child<QChartView>(QStringLiteral("StatsChart"))->chart()->series().isEmpty());
    StoreError error;
    QVERIFY(collection.reopen(&error));
    // Reopening refills the window only after a fresh read, hence the polling.
    QTRY_COMPARE(table->rowCount(), 3);
    QTRY_COMPARE(child<QLabel>(QStringLiteral("StatsStatus"))->text(), QString());
}

void TestStatisticsWindow::savesCsv()
{
    QVERIFY(open());
    // The button is polled because it becomes usable only once the first read has finished.
    QTRY_VERIFY(child<QAbstractButton>(QStringLiteral("StatsSaveCsv"))->isEnabled());
    const QString path = m_h->path(QStringLiteral("统计.csv"));
    // The harness answers the save dialog with this path.
    m_h->dialogs().expectSave(path);
    child<QAbstractButton>(QStringLiteral("StatsSaveCsv"))->click();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file starts with a UTF-8 byte order mark, which mid(3) strips before parsing.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The CSV adds a column counting items whose value could not be worked out: 1 for 邮票, carried
    // into 合计.
    QCOMPARE(parseCsv(QString::fromUtf8(bytes.mid(3))),
             (QList<QStringList>{
                 {"分组", "藏品件数", "藏品数量合计", "估计价值合计", "估计价值无法计算的件数"},
                 {"钱币", "2", "37", "1280.5", "0"},
                 {"邮票", "1", "1", "0", "1"},
                 {"合计", "3", "38", "1280.5", "1"}}));
    const QString png = m_h->path(QStringLiteral("统计.png"));
    m_h->dialogs().expectSave(png);
    child<QAbstractButton>(QStringLiteral("StatsSavePng"))->click();
    QVERIFY(!QImage(png).isNull());
    // Index 1 is the pie chart, and the chart must switch to a single pie series.
    child<QComboBox>(QStringLiteral("StatsChartKind"))->setCurrentIndex(1); // 饼图
    const QList<QAbstractSeries*> series =
        child<QChartView>(QStringLiteral("StatsChart"))->chart()->series();
    QVERIFY(series.size() == 1 && series.at(0)->type() == QAbstractSeries::SeriesTypePie);
    // An optional screenshot is written only when the variable is set; no check depends on it.
    if (!qEnvironmentVariableIsEmpty("XIULAN_STATS_SHOT"))
        m_window->grab().save(qEnvironmentVariable("XIULAN_STATS_SHOT"));
}

XIULAN_TEST_MAIN(TestStatisticsWindow)
#include "tst_statisticswindow.moc"
