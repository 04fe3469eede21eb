/*
 * Tests the result table window, a separate top-level list of the main window's current search
 * result, opened by the actionResultTable action. Each test gets a fresh TestHarness with a new
 * database holding four items in two categories. open() triggers the action and remembers the
 * window, and cleanup runs VERIFY_BOXES on the harness before dropping it. Tests drive the table
 * with header clicks, keys and buttons, then compare the model with ids read straight from the
 * database file through sqlite, and with the main window's SearchResults, which the table both
 * follows and steers. Larger results come from one recursive SQL insert, sized to reach past the
 * first screen of ids the model loads.
 */
#include "ExchangeFixture.h"
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "exchange/ExchangeController.h"
#include "resulttable/ResultColumnsDialog.h"
#include "resulttable/ResultTableController.h"
#include "resulttable/ResultTableModel.h"
#include "resulttable/ResultTableWindow.h"
#include "store/model/FieldTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <sqlite3.h>

namespace {

// The ids a query gives on the file, read past the program.
QVector<qint64> queryIds(const QString& path, const QString& sql)
{
    // Opens its own read-only connection, so the ids do not pass through the program's store. The
    // vector stays empty if the file will not open or the query will not prepare.
    QVector<qint64> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
            // Only the first column of each row is taken, so the query must select the id first.
            while (sqlite3_step(st) == SQLITE_ROW)
                out.append(sqlite3_column_int64(st, 0));
        }
        // Both calls also run after a failed prepare or open; sqlite accepts a null handle in
        // each.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// Ids in the model's row order. idAt gives 0 for a row whose id has not arrived yet, so a
// comparison made too early fails.
QVector<qint64> modelIds(const ResultTableModel* model)
{
    QVector<qint64> out;
    for (int r = 0; r < model->rowCount(); ++r)
        out.append(model->idAt(r));
    return out;
}

} // namespace

class TestResultTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void opensWithTheResultAsRows();
    void followsEmptyAndSingleResults_data();
    void followsEmptyAndSingleResults();
    void headerClickSortsThroughTheStore_data();
    void headerClickSortsThroughTheStore();
    void everyIdArrivesBeyondTheFirstScreen();
    void choosingARowShowsItsItem_data();
    void choosingARowShowsItsItem();
    void chosenRowOfAPagedResultShowsItsItem();
    void itemOnShowIsSelected();
    void copiesSelectedRowsAsTabSeparatedText();
    void exportsTheSelectedRows_data();
    void exportsTheSelectedRows();
    void emptyWhileTheCollectionIsClosed();
    void deletedItemShowsNothingThenGoes();
    void columnsWidthsAndSortAreRemembered();

private:
    ResultTableWindow* open();
    template <typename T> T* child(const QString& name)
    {
        // Null while no window has been opened, so asking for a child before open() does not
        // crash.
        return m_window ? m_window->findChild<T*>(name) : nullptr;
    }
    QTableView* table() { return child<QTableView>(QStringLiteral("resultTable")); }
    ResultTableModel* model() { return m_window->model(); }
    // Position of a column key such as name or sl in the model's current column list, or -1 when
    // that column is not shown.
    int column(const QString& name) { return int(model()->columns().indexOf(name)); }
    void selectRows(const QList<int>& rows);
    void addRows(int n);

    // Rebuilt in init, so each test and each data row starts from a fresh database and main
    // window.
    std::unique_ptr<TestHarness> m_h;
    // Set by open(), and reset in init so a test that never opens sees null.
    ResultTableWindow* m_window = nullptr;
    // Category that addRows puts its generated items in.
    qint64 m_coins = 0;
    // The four items init creates, in insertion order; exports and deletions are checked against
    // these ids.
    QList<qint64> m_items;
};

void TestResultTable::init()
{
    m_h = std::make_unique<TestHarness>();
    TestHarness& h = *m_h;
    QVERIFY(h.createDefaultDatabase());
    // Items are added out of name and date order, and two share an update time, so sorting by date
    // has a tie for the id to break.
    m_coins = h.addCategory(QStringLiteral("钱币"));
    const qint64 stamps = h.addCategory(QStringLiteral("邮票"));
    m_items = {
        h.addItem(QStringLiteral("开元通宝"), 30, m_coins, 0, 0,
                  QStringLiteral("2026-01-03 10:00:00")),
        h.addItem(QStringLiteral("猴票"), 1, stamps, 0, 0, QStringLiteral("2026-01-01 10:00:00")),
        h.addItem(QStringLiteral("袁大头"), 7, m_coins, 0, 0,
                  QStringLiteral("2026-01-02 10:00:00")),
        h.addItem(QStringLiteral("光绪元宝"), 5, m_coins, 0, 0,
                  QStringLiteral("2026-01-02 10:00:00"))};
    // The tab and newline in bh must come out as spaces, as the table text and the copied rows
    // show, so they cannot break tab-separated lines.
    QVERIFY(h.setItemColumn(m_items.at(3), QStringLiteral("bh"), QStringLiteral("GX\t01\n背龙")));
    h.startWindow();
    // startWindow leaves the main window with a shown result, which the table lists.
    QVERIFY(h.window()->results().isShown());
    m_window = nullptr;
}

void TestResultTable::cleanup()
{
    if (m_h)
        VERIFY_BOXES(*m_h);
    m_h.reset();
}

ResultTableWindow* TestResultTable::open()
{
    auto* action = m_h->find<QAction>(QStringLiteral("actionResultTable"));
    if (!action || action->shortcut() != QKeySequence(Qt::CTRL | Qt::Key_L))
        return nullptr;
    action->trigger();
    // Looked up by object name each time, so a second open() finds the window the action brought
    // back.
    m_window = m_h->find<ResultTableWindow>(QStringLiteral("ResultTableWindow"));
    return m_window;
}

void TestResultTable::selectRows(const QList<int>& rows)
{
    QItemSelection selection;
    // Each row is selected across all its columns. An empty list clears the selection, because the
    // selection is applied with ClearAndSelect.
    for (const int r : rows)
        selection.select(model()->index(r, 0), model()->index(r, model()->columnCount() - 1));
    table()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TestResultTable::addRows(int n)
{
    // The recursive CTE yields i from 1 to n, and every row goes into m_coins. Names come from
    // i*7919 % 6011, so they do not follow id order; for i = 2 the name ends in 15838 % 6011 =
    // 3816. Quantities are i % 37, from 0 to 36, and update days cycle through i % 28 + 1.
    QVERIFY(TestDatabase::exec(
        m_h->defaultDataPath(),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                       "INSERT INTO cp(name, sl, ud, ad, f1) SELECT '藏品' || (i*7919 % 6011), "
                       "i % 37, printf('2026-02-%02d 10:00:00', i % 28 + 1), '2026-01-01 "
                       "10:00:00', ? FROM n"),
        {n, m_coins}));
}

void TestResultTable::opensWithTheResultAsRows()
{
    QVERIFY(open());
    QVERIFY(m_window->isVisible() && m_window->isWindow());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("藏品列表"));
    // In the exchange menu of the item panel and the status line, as 藏品统计 is.
    QVERIFY(m_h->window()->exchange()->menu()->actions().contains(
        m_h->find<QAction>(QStringLiteral("actionResultTable"))));
    QStringList captions;
    for (int c = 0; c < model()->columnCount(); ++c)
        captions << model()->headerData(c, Qt::Horizontal).toString();
    // Eight default columns. The category column shows the category's name, as row 1 showing 邮票
    // confirms.
    QCOMPARE(captions, (QStringList{"数据库ID", "藏品名称", "自定义编号", "藏品数量", "藏品状态",
                                    "国别年代", "1级分类", "数据更新日期"}));
    QCOMPARE(model()->rowCount(), 4);
    QCOMPARE(model()->text(0, column("name")), QStringLiteral("开元通宝"));
    QCOMPARE(model()->text(0, column("sl")), QStringLiteral("30"));
    QCOMPARE(model()->text(1, column("f1")), QStringLiteral("邮票"));
    QCOMPARE(model()->text(3, column("bh")), QStringLiteral("GX 01 背龙"));
    QCOMPARE(child<QLabel>(QStringLiteral("resultCountLabel"))->text(),
             QStringLiteral("共 4 件藏品"));
    // The main window stands on the last row of its result.
    QCOMPARE(table()->currentIndex().row(), 3);
    // Every visible focusable widget except scroll bars must carry an accessible name; the failure
    // message names the widget that has none.
    for (QWidget* w : m_window->findChildren<QWidget*>()) {
        if (w->focusPolicy() != Qt::NoFocus && w->isVisible() && !w->inherits("QScrollBar"))
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }
    // Optional screenshot, taken only when XIULAN_TABLE_SHOT names a file.
    if (!qEnvironmentVariableIsEmpty("XIULAN_TABLE_SHOT"))
        m_window->grab().save(qEnvironmentVariable("XIULAN_TABLE_SHOT"));
    // The action brings back the one window.
    m_window->close();
    QCOMPARE(open(), m_window);
}

void TestResultTable::followsEmptyAndSingleResults_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("status");
    // Rows cover a single match, no match with its own status text, and two matches listed in id
    // order.
    QTest::newRow("one item") << "猴" << QStringList{"猴票"} << "共 1 件藏品";
    QTest::newRow("nothing found") << "不存在" << QStringList{} << "没有符合条件的藏品。";
    QTest::newRow("two items") << "元" << QStringList{"开元通宝", "光绪元宝"} << "共 2 件藏品";
}

void TestResultTable::followsEmptyAndSingleResults()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, names);
    QFETCH(QString, status);
    QVERIFY(open());
    store::SearchCriteria criteria;
    criteria.fieldIndex = FieldTable::byColumn(QStringLiteral("name"))->searchIndex;
    criteria.keyword = keyword;
    StoreError error;
    // Running a search on the main window's results refreshes the table that is already open.
    m_h->window()->results().run(criteria, {}, &error);
    QVERIFY(!error.isError());
    QStringList shown;
    for (int r = 0; r < model()->rowCount(); ++r)
        shown << model()->text(r, column("name"));
    QCOMPARE(shown, names);
    QCOMPARE(child<QLabel>(QStringLiteral("resultCountLabel"))->text(), status);
    // With rows present, the table's current row holds the item the main window shows; an empty
    // result has no current row to check.
    if (!names.isEmpty()) {
        QCOMPARE(model()->idAt(table()->currentIndex().row()),
                 m_h->window()->results().current().id);
    }
    // Grabbing paints the window in this state, checking that it renders an image.
    QVERIFY(!m_window->grab().isNull());
}

void TestResultTable::headerClickSortsThroughTheStore_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("order");
    // Expected store order: one click sorts ascending, a second click sorts descending, and the id
    // breaks ties in the same direction.
    QTest::newRow("name") << "name" << 1 << "name, id";
    QTest::newRow("name, twice") << "name" << 2 << "name DESC, id DESC";
    QTest::newRow("quantity") << "sl" << 1 << "sl, id";
    QTest::newRow("date, ties by id") << "ud" << 2 << "ud DESC, id DESC";
    QTest::newRow("category") << "f1" << 1 << "f1, id";
}

void TestResultTable::headerClickSortsThroughTheStore()
{
    QFETCH(QString, column);
    QFETCH(int, clicks);
    QFETCH(QString, order);
    // 150 added rows plus the four from init.
    addRows(150); // beyond the first screen
    StoreError error;
    m_h->window()->results().run(store::SearchCriteria(), {}, &error);
    QVERIFY(open());
    QHeaderView* header = table()->horizontalHeader();
    // this-> is needed because the fetched QString named column hides the helper.
    const int section = this->column(column);
    for (int i = 0; i < clicks; ++i) {
        // 10 pixels into the section, halfway down the header, so the click lands on that column's
        // header at its current scroll position.
        const QPoint at(header->sectionViewportPosition(section) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    QCOMPARE(model()->sortOrder().column, column);
    // The ids arrive in the background after a sort, so the test waits until all of them are in.
    QTRY_VERIFY(model()->idsComplete());
    const QVector<qint64> expected =
        queryIds(m_h->defaultDataPath(),
                 QStringLiteral("SELECT id FROM cp WHERE del=0 ORDER BY %1").arg(order));
    QCOMPARE(modelIds(model()), expected);
    // The search's own order again, from the header's menu.
    auto* searchOrder = header->findChild<QAction*>(QStringLiteral("actionSearchOrder"));
    searchOrder->trigger();
    QTRY_VERIFY(model()->idsComplete());
    QCOMPARE(modelIds(model()),
             queryIds(m_h->defaultDataPath(),
                      QStringLiteral("SELECT id FROM cp WHERE del=0 ORDER BY id")));
}

void TestResultTable::everyIdArrivesBeyondTheFirstScreen()
{
    // Three screens of extra rows, so most ids arrive only after the model first shows rows.
    addRows(3 * ResultTableModel::FirstScreen);
    StoreError error;
    m_h->window()->results().run(store::SearchCriteria(), {}, &error);
    QVERIFY(open());
    const int rows = 3 * ResultTableModel::FirstScreen + 4;
    QCOMPARE(model()->rowCount(), rows);
    const int far = rows - 10;
    // The rest of the order is still on its way: such a row shows nothing yet.
    QVERIFY(!model()->idsComplete());
    // Until its id is known, a row reports id 0 and empty text.
    QCOMPARE(model()->idAt(far), qint64(0));
    QCOMPARE(model()->text(far, column("name")), QString());
    QTRY_VERIFY(model()->idsComplete());
    const QVector<qint64> expected = queryIds(
        m_h->defaultDataPath(), QStringLiteral("SELECT id FROM cp WHERE del=0 ORDER BY id"));
    QCOMPARE(modelIds(model()), expected);
    QVERIFY(model()->text(far, column("name")).startsWith(QStringLiteral("藏品")));
    // The main window stands on the last row, known only now.
    QCOMPARE(table()->currentIndex().row(), rows - 1);
}

void TestResultTable::choosingARowShowsItsItem_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    // Rows name how the row is chosen and the row expected to end up current; up and down start
    // from the neighbouring row.
    QTest::newRow("click") << "click" << 1;
    QTest::newRow("arrow down") << "down" << 1;
    QTest::newRow("arrow up") << "up" << 2;
    QTest::newRow("enter") << "enter" << 3;
}

void TestResultTable::choosingARowShowsItsItem()
{
    QFETCH(QString, how);
    QFETCH(int, row);
    QVERIFY(open());
    SearchResults& results = m_h->window()->results();
    QSignalSpy chosen(m_window, &ResultTableWindow::itemChosen);
    QTableView* view = table();
    view->setFocus();
    // Clicks the centre of the row's second column, in viewport coordinates.
    auto clickRow = [&](int r) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(model()->index(r, 1)).center());
    };
    if (how == QLatin1String("click")) {
        clickRow(row);
    } else if (how == QLatin1String("down")) {
        clickRow(row - 1);
        QTest::keyClick(view, Qt::Key_Down);
    } else if (how == QLatin1String("up")) {
        clickRow(row + 1);
        QTest::keyClick(view, Qt::Key_Up);
    } else {
        // The row the main window went to; Enter asks for its item.
        QVERIFY(results.goTo(row + 1, nullptr));
        QVERIFY(chosen.isEmpty());
        QTest::keyClick(view, Qt::Key_Return);
    }
    const qint64 id = model()->idAt(row);
    // Keys are followed once they rest, a click and Enter at once.
    QTRY_COMPARE(results.current().id, id);
    QCOMPARE(chosen.last().at(0).toLongLong(), id);
    // number() is 1-based: one more than the row while the table keeps the search's order.
    QCOMPARE(results.number(), row + 1);
    // The main window's Text2 field then shows the chosen item's name.
    QCOMPARE(m_h->edit(QStringLiteral("Text2"))->text(), model()->text(row, column("name")));
}

void TestResultTable::chosenRowOfAPagedResultShowsItsItem()
{
    // More rows than SearchResults lists at once, so the result is paged.
    addRows(SearchResults::ListLimit + 500);
    SearchResults& results = m_h->window()->results();
    store::SearchCriteria byDate;
    byDate.orderBy = QStringLiteral("ud");
    StoreError error;
    QCOMPARE(results.run(byDate, {}, &error), SearchResults::Outcome::Found);
    QVERIFY(results.isPaged());
    QVERIFY(open());
    // Sorting by name descending makes table rows differ from positions in the search.
    table()->horizontalHeader()->setSortIndicator(column("name"), Qt::DescendingOrder);
    QTRY_VERIFY(model()->idsComplete());
    const QVector<qint64> searchOrder = queryIds(
        m_h->defaultDataPath(), QStringLiteral("SELECT id FROM cp WHERE del=0 ORDER BY ud, id"));
    const int rows = model()->rowCount();
    // First, middle and last rows, spread over the pages.
    for (const int row : {0, rows / 3, rows / 2, rows - 1}) {
        table()->setCurrentIndex(model()->index(row, 0));
        const qint64 id = model()->idAt(row);
        QTRY_COMPARE(results.current().id, id);
        // The main window's number is the item's position in the search's own order, ud then id,
        // not its row in the table; indexOf + 1 turns that position into the 1-based number.
        QCOMPARE(results.number(), int(searchOrder.indexOf(id)) + 1);
    }
}

void TestResultTable::itemOnShowIsSelected()
{
    QVERIFY(open());
    // With name order, result numbers and table rows differ, so the row is found by id.
    table()->horizontalHeader()->setSortIndicator(column("name"), Qt::AscendingOrder);
    QSignalSpy chosen(m_window, &ResultTableWindow::itemChosen);
    SearchResults& results = m_h->window()->results();
    // Out of order, to check jumps in both directions.
    for (const int number : {1, 3, 2}) {
        QVERIFY(results.goTo(number, nullptr));
        const int row = table()->currentIndex().row();
        QCOMPARE(model()->idAt(row), results.current().id);
        QVERIFY(table()->selectionModel()->isRowSelected(row, QModelIndex()));
    }
    // Following the main window sends nothing back to it.
    QVERIFY(chosen.isEmpty());
}

void TestResultTable::copiesSelectedRowsAsTabSeparatedText()
{
    QVERIFY(open());
    // Only three columns, so the copy holds exactly these, in this order.
    m_window->setColumns({QStringLiteral("name"), QStringLiteral("bh"), QStringLiteral("f1")});
    // Selected in reverse; the copy still lists rows top to bottom, after a header line of
    // captions.
    selectRows({3, 0});
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_C, Qt::ControlModifier);
    // An empty bh cell stays an empty field, and the tab and newline inside bh come out as spaces.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("藏品名称\t自定义编号\t1级分类\n"
                                                                  "开元通宝\t\t钱币\n"
                                                                  "光绪元宝\tGX 01 背龙\t钱币\n"));
    selectRows({1});
    // The copy button copies the same way as Ctrl+C.
    child<QAbstractButton>(QStringLiteral("copyButton"))->click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("藏品名称\t自定义编号\t1级分类\n猴票\t\t邮票\n"));
}

void TestResultTable::exportsTheSelectedRows_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("done");
    // Rows give the export button, the file to save to, and the start of the message that reports
    // success.
    QTest::newRow("CSV") << "exportCsvButton"
                         << "选中.csv"
                         << "已将 2 件藏品导出到CSV文件：";
    QTest::newRow("Excel") << "exportXlsxButton"
                           << "选中.xlsx"
                           << "已将 2 件藏品导出到Excel工作簿：";
    QTest::newRow("PDF") << "exportPdfButton"
                         << "选中.pdf"
                         << "藏品目录（2 件藏品）已保存为PDF文件：";
}

void TestResultTable::exportsTheSelectedRows()
{
    QFETCH(QString, button);
    QFETCH(QString, file);
    QFETCH(QString, done);
    QVERIFY(open());
    auto* exportButton = child<QAbstractButton>(button);
    // With nothing selected, the export button is disabled.
    selectRows({});
    QVERIFY(!exportButton->isEnabled());
    selectRows({2, 0});
    QVERIFY(exportButton->isEnabled());
    QSignalSpy requested(m_window, &ResultTableWindow::exportRequested);
    const QString path = m_h->path(file);
    // Only the file is asked: the rows are the choice.
    m_h->dialogs().expectSave(path);
    // Only the xlsx export asks about thumbnails; the script answers No.
    if (path.endsWith(QLatin1String(".xlsx")))
        m_h->dialogs().expectMessage(QStringLiteral("是否在每行中插入第一张图片的缩略图？"),
                                     dlg::Button::No);
    // Matched by its start, since the saved path follows the message text.
    m_h->dialogs().expectMessagePrefix(done);
    exportButton->click();
    QCOMPARE(requested.size(), 1);
    // Ids come in table row order, 0 then 2, although the rows were selected as 2 then 0.
    QCOMPARE(requested.at(0).at(0).value<QVector<qint64>>(),
             (QVector<qint64>{m_items.at(0), m_items.at(2)}));
    QVERIFY(QFileInfo(path).size() > 0);
    if (path.endsWith(QLatin1String(".csv"))) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // mid(1) drops the file's first character before parsing; the three rows are the header
        // and the two items.
        const QList<QStringList> rows = parseCsv(QString::fromUtf8(f.readAll()).mid(1));
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows.at(1).contains(QStringLiteral("开元通宝")));
        QVERIFY(rows.at(2).contains(QStringLiteral("袁大头")));
    }
}

void TestResultTable::emptyWhileTheCollectionIsClosed()
{
    QVERIFY(open());
    QCOMPARE(model()->rowCount(), 4);
    Collection& collection = m_h->window()->collection();
    // Closing the collection empties the open table and changes the status text.
    collection.close();
    QCOMPARE(model()->rowCount(), 0);
    QCOMPARE(child<QLabel>(QStringLiteral("resultCountLabel"))->text(),
             QStringLiteral("没有打开的藏品数据库。"));
    QVERIFY(!m_window->grab().isNull());
    // Copying with an empty selection while closed is only checked to run through.
    selectRows({});
    child<QAbstractButton>(QStringLiteral("copyButton"))->click();
    StoreError error;
    // After reopening, a new search fills the table with the four items again.
    QVERIFY(collection.reopen(&error));
    QCOMPARE(m_h->window()->results().run(store::SearchCriteria(), {}, &error),
             SearchResults::Outcome::Found);
    QCOMPARE(model()->rowCount(), 4);
    QCOMPARE(model()->text(2, column("name")), QStringLiteral("袁大头"));
}

void TestResultTable::deletedItemShowsNothingThenGoes()
{
    QVERIFY(open());
    const qint64 gone = m_items.at(1);
    // rowOf gives the row of an id, or -1 when the id is not in the model.
    const int row = model()->rowOf(gone);
    QCOMPARE(model()->text(row, column("name")), QStringLiteral("猴票"));
    // Removed behind the program's back: the row is read again and is empty.
    QVERIFY(TestDatabase::exec(m_h->defaultDataPath(), QStringLiteral("DELETE FROM cp WHERE id=?"),
                               {gone}));
    // The model's cached rows are dropped, so the next text() reads from the store and finds
    // nothing.
    model()->dropRows();
    QCOMPARE(model()->text(row, column("name")), QString());
    QVERIFY(!m_window->grab().isNull());
    selectRows({row});
    QGuiApplication::clipboard()->clear();
    child<QAbstractButton>(QStringLiteral("copyButton"))->click();
    // Only the header line is copied; the row with nothing to show is left out.
    QCOMPARE(QGuiApplication::clipboard()->text().count(QLatin1Char('\n')), 1);
    // Announced, the result is read again without it.
    Q_EMIT m_h->window()->collection().itemsChanged({gone});
    // Three rows remain, and the others keep their order.
    QCOMPARE(model()->rowCount(), 3);
    QCOMPARE(model()->rowOf(gone), -1);
    QCOMPARE(modelIds(model()), (QVector<qint64>{m_items.at(0), m_items.at(2), m_items.at(3)}));
}

void TestResultTable::columnsWidthsAndSortAreRemembered()
{
    QVERIFY(open());
    m_window->chooseColumns();
    ResultColumnsDialog* dialog = m_window->columnsDialog();
    QVERIFY(dialog && dialog->isVisible());
    if (!qEnvironmentVariableIsEmpty("XIULAN_TABLE_DIALOG_SHOT"))
        dialog->grab().save(qEnvironmentVariable("XIULAN_TABLE_DIALOG_SHOT"));
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("columnList"));
    list->item(0)->setCheckState(Qt::Unchecked); // 数据库ID
    list->setCurrentRow(3);                      // 藏品数量
    // Two clicks move 藏品数量 from row 3 to row 1, ahead of the name, so sl comes first once the
    // unchecked ID is left out.
    dialog->findChild<QAbstractButton*>(QStringLiteral("columnUpButton"))->click();
    dialog->findChild<QAbstractButton*>(QStringLiteral("columnUpButton"))->click();
    // 数据更新日期 at the end, then 藏品详细描述备注等 checked after it.
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == QStringLiteral("藏品详细描述备注等"))
            list->item(i)->setCheckState(Qt::Checked);
    }
    dialog->findChild<QAbstractButton*>(QStringLiteral("columnOkButton"))->click();
    // Checked columns in list order, with xx after ud.
    const QStringList chosen{"sl", "name", "bh", "zt", "gd", "f1", "ud", "xx"};
    QCOMPARE(model()->columns(), chosen);
    QHeaderView* header = table()->horizontalHeader();
    // A width and a descending sort that must survive both a new search and a new window.
    header->resizeSection(column("bh"), 222);
    header->setSortIndicator(column("sl"), Qt::DescendingOrder);
    QCOMPARE(model()->sortOrder().column, QStringLiteral("sl"));
    QTRY_VERIFY(model()->idsComplete());
    // A new search keeps the widths and the order.
    StoreError error;
    m_h->window()->results().run(store::SearchCriteria(), {}, &error);
    QCOMPARE(header->sectionSize(column("bh")), 222);
    QCOMPARE(header->sortIndicatorSection(), column("sl"));
    // Descending by quantity puts 开元通宝, quantity 30, first.
    QCOMPARE(model()->text(0, column("name")), QStringLiteral("开元通宝"));
    m_window->close();

    // The next window, as after a restart, reads them from the settings.
    ResultTableWindow again(m_h->window()->services(), m_h->window()->collection(), nullptr);
    again.setCurrentResult(true, store::SearchCriteria(), 4);
    again.show();
    QCOMPARE(again.model()->columns(), chosen);
    QCOMPARE(again.model()->sortOrder().column, QStringLiteral("sl"));
    QVERIFY(again.model()->sortOrder().descending);
    const int bh = int(again.model()->columns().indexOf(QStringLiteral("bh")));
    QCOMPARE(again.table()->horizontalHeader()->sectionSize(bh), 222);
    // Descending quantity puts 猴票, quantity 1, last at row 3. column() reads the first window's
    // model, which has the same columns.
    QCOMPARE(again.model()->text(3, column("name")), QStringLiteral("猴票"));
}

XIULAN_TEST_MAIN(TestResultTable)
#include "tst_resulttable.moc"
