/*
 * Tests the main window's data-tools menu end to end through TestHarness, covering the context
 * menus, the visible button, CSV, workbook and PDF export, the health report and search index
 * rebuilds. Each test starts from the database init builds, with three items in two categories
 * shown in the result list. Dialogs are scripted ahead of each action through h.dialogs()
 * expectations, which the controller uses in the order it shows its boxes. VERIFY_BOXES, run at
 * checkpoints and again in cleanup, checks that every scripted box was used. The helpers in the
 * anonymous namespace read report widgets by objectName, so renaming a widget in the report breaks
 * them.
 */
#include "ExchangeFixture.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "common/EditMode.h"
#include "exchange/ExchangeController.h"
#include "exchange/HealthReportWindow.h"
#include "importing/TableError.h"
#include "importing/XlsxReader.h"
#include "store/database/Database.h"
#include "store/database/SearchIndex.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

namespace {

// The eight menu entries in order with separators left out; the context menus and the visible
// button must both produce exactly this list, so a new or reordered action changes it.
const QStringList MenuTexts = {
    QStringLiteral("导出为CSV…"),         QStringLiteral("导出为Excel工作簿…"),
    QStringLiteral("打印藏品目录(PDF)…"), QStringLiteral("检查藏品数据完整性…"),
    QStringLiteral("导入藏品…"),          QStringLiteral("藏品统计…"),
    QStringLiteral("藏品列表…"),          QStringLiteral("图片墙…")};

// Skips separators so the comparison with MenuTexts depends only on action texts and their order,
// not on where separators are placed.
QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator())
            out << a->text();
    }
    return out;
}

// Drops the three bytes before the header row and parses the rest as UTF-8; the result of open is
// not checked, so a missing file reads as empty text.
QList<QStringList> readCsv(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return parseCsv(QString::fromUtf8(f.readAll().mid(3)));
}

// The exact confirmation text shown before a rebuild; expectMessage compares the whole text, so
// any change to the controller's wording must be copied here.
const QString RebuildQuestion = QStringLiteral(
    "重建搜索索引要把全部藏品重新读一遍，藏品很多时需要较长时间。重建不会修改任何藏品。\n\n"
    "现在重建搜索索引吗？");

QString reportText(HealthReportWindow* report)
{
    return report->findChild<QPlainTextEdit*>(QStringLiteral("ReportText"))->toPlainText();
}

// Returns the report from the fifth section's heading onward, so startsWith checks can test the
// first line of the index section regardless of the text above it.
QString indexSection(HealthReportWindow* report)
{
    const QString text = reportText(report);
    return text.mid(text.indexOf(QStringLiteral("五、搜索索引")));
}

QString summary(HealthReportWindow* report)
{
    return report->findChild<QLabel*>(QStringLiteral("ReportSummary"))->text();
}

QAbstractButton* rebuildButton(HealthReportWindow* report)
{
    return report->findChild<QAbstractButton*>(QStringLiteral("RebuildIndex"));
}

// Every row of cp with its columns, to see that a rebuild changes no item.
QStringList items(const QString& path)
{
    QStringList out;
    // Covers ids 1 to 3 only, the three items init adds; quote() makes NULL, numbers and text
    // print differently, so a change in any listed column changes the list.
    for (qint64 id = 1; id <= 3; ++id) {
        out << TestDatabase::scalar(path,
                                    QStringLiteral("SELECT quote(id) || '|' || "
                                                   "quote(name) || '|' || quote(sl) || '|' "
                                                   "|| quote(ud) || '|' || quote(f1) FROM "
                                                   "cp WHERE id=?"),
                                    {id})
                   .toString();
    }
    return out;
}

} // namespace

// Each slot gets a fresh harness from init and loses it in cleanup, so no test sees files, dialogs
// or window state left by another.
class TestExchangeUi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void contextMenus();
    void visibleButtonOpensTheMenu();
    void csvOfResultByShortcut();
    void csvOfWholeCollection();
    void workbookOfResult();
    void pdfCancelledLeavesNoFile();
    void pdfOfWholeCollection();
    void healthReportShownAndSaved();
    void notWhileEditing();
    void damagedIndexRebuiltFromReport();
    void soundAndAbsentIndex();
    void rebuildFailureKeepsTheIndex();

private:
    std::unique_ptr<TestHarness> m_h;
    qint64 m_coins = 0;
};

void TestExchangeUi::init()
{
    // The harness is created before anything is verified, so cleanup's null check only matters if
    // construction itself fails.
    m_h = std::make_unique<TestHarness>();
    TestHarness& h = *m_h;
    QVERIFY(h.createDefaultDatabase());
    // Two items go into the coin category and one into stamps, so searching one category yields 2
    // of 3; several tests depend on that difference to make the export ask a question.
    m_coins = h.addCategory(QStringLiteral("钱币"));
    const qint64 stamps = h.addCategory(QStringLiteral("邮票"));
    h.addItem(QStringLiteral("开元通宝"), 30, m_coins);
    h.addItem(QStringLiteral("猴票"), 1, stamps);
    h.addItem(QStringLiteral("袁大头"), 7, m_coins);
    // The window starts only after the data exists, so its first result list shows all three
    // items.
    h.startWindow();
    QVERIFY(h.window()->results().isShown());
}

void TestExchangeUi::cleanup()
{
    // Runs even after a failed check, so scripted boxes left unused are reported before the
    // harness and its files are dropped.
    if (m_h)
        VERIFY_BOXES(*m_h);
    m_h.reset();
}

void TestExchangeUi::contextMenus()
{
    TestHarness& h = *m_h;
    ExchangeController* ex = h.window()->exchange();
    // CSV is bound to Ctrl+E and PDF to Ctrl+P; csvOfResultByShortcut relies on Ctrl+E reaching
    // the controller.
    QCOMPARE(ex->csvAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(ex->pdfAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    // Four widgets of the main window must each open the same menu; in browsing mode every action
    // in it is enabled.
    for (const QString& name : {QStringLiteral("Frame1"), QStringLiteral("Label7"),
                                QStringLiteral("Label8"), QStringLiteral("Label10")}) {
        QWidget* source = h.find<QWidget>(name);
        QVERIFY2(source, qPrintable(name));
        // The local and global positions match, so the menu pops up at the click point;
        // QTRY_VERIFY gives the event loop time to show it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                                source->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(source, &event);
        QTRY_VERIFY2(ex->menu()->isVisible(), qPrintable(name));
        QCOMPARE(menuTexts(ex->menu()), MenuTexts);
        for (QAction* a : ex->menu()->actions())
            QVERIFY(a->isEnabled());
        // Hiding the menu before the next widget makes each QTRY_VERIFY observe a fresh popup
        // rather than the one that is already open.
        ex->menu()->hide();
    }
}

void TestExchangeUi::visibleButtonOpensTheMenu()
{
    TestHarness& h = *m_h;
    ExchangeController* ex = h.window()->exchange();
    QAbstractButton* button = h.button(QStringLiteral("ExchangeButton"));
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("数据工具…"));
    // It takes a free place: no other visible control of the window under it.
    const QRect place(button->mapTo(h.window(), QPoint(0, 0)), button->size());
    // Place is in window coordinates; only visible direct children of the window that are neither
    // ancestors nor descendants of the button are compared, because those are the siblings that
    // could cover it.
    for (QWidget* other : h.window()->findChildren<QWidget*>()) {
        if (other == button || !other->isVisible() || other->isWindow() ||
            other->isAncestorOf(button) || button->isAncestorOf(other) ||
            other->parentWidget() != h.window())
            continue;
        const QRect at(other->mapTo(h.window(), QPoint(0, 0)), other->size());
        QVERIFY2(!at.intersects(place), qPrintable(other->objectName()));
    }

    button->click();
    QTRY_VERIFY(ex->menu()->isVisible());
    QCOMPARE(menuTexts(ex->menu()), MenuTexts);
    ex->menu()->hide();

    // The settings page has its own commands in that place.
    h.dialogs().expectInput(QStringLiteral("580417"));
    // The scripted input answers the prompt that the settings button raises; on that page the
    // import button occupies the place and the exchange button hides, and a second click brings it
    // back.
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    QVERIFY(!button->isVisible());
    QVERIFY(h.button(QStringLiteral("ImportButton"))->isVisible());
    h.button(QStringLiteral("XPButton9"))->click();
    QVERIFY(button->isVisible());
}

void TestExchangeUi::csvOfResultByShortcut()
{
    TestHarness& h = *m_h;
    // Narrow the result to one category.
    h.combo(QStringLiteral("Combo1"))->setCurrentIndex(1);
    h.button(QStringLiteral("XPButton99"))->click();
    QCOMPARE(h.window()->results().count(), 2);

    const QString path = h.path(QStringLiteral("result.csv"));
    // Because the result holds fewer items than the collection, export first asks which to write;
    // Yes keeps only the result. The boxes appear in the order question, save box, confirmation.
    h.dialogs().expectMessage(QStringLiteral("当前检索结果中有 2 件藏品，全部藏品共有 3 件。\n\n"
                                             "选择“是”只输出当前检索结果，选择“否”输出全部藏品。"),
                              dlg::Button::Yes);
    h.dialogs().expectSave(path);
    h.dialogs().expectMessage(QStringLiteral("已将 2 件藏品导出到CSV文件：\n") + path);
    QWidget* window = h.window();
    // The shortcut only fires in an active window; sending it to the Text2 line edit shows that
    // Ctrl+E still works while focus sits in a field.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(h.edit(QStringLiteral("Text2")), Qt::Key_E, Qt::ControlModifier);
    VERIFY_BOXES(h);

    const QList<QStringList> rows = readCsv(path);
    // Three rows are the header plus the two coins; column 1 holds the item name.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).at(1), QStringLiteral("开元通宝"));
    QCOMPARE(rows.at(2).at(1), QStringLiteral("袁大头"));
    // The save box asked before replacing and offered CSV.
    const auto boxes = h.dialogs().boxes();
    const auto save = std::find_if(boxes.cbegin(), boxes.cend(), [](const auto& b) {
        return b.kind == ScriptedDialogService::Kind::Save;
    });
    QVERIFY(save != boxes.cend());
    QVERIFY(save->request.overwritePrompt);
    QCOMPARE(save->request.defaultExt, QStringLiteral("csv"));
    QCOMPARE(save->title, QStringLiteral("导出为CSV文件"));
    // Export disables nothing once it has finished, so the window accepts input again.
    QVERIFY(window->isEnabled());
}

void TestExchangeUi::workbookOfResult()
{
    TestHarness& h = *m_h;
    h.combo(QStringLiteral("Combo1"))->setCurrentIndex(1);
    h.button(QStringLiteral("XPButton99"))->click();
    const QString path = h.path(QStringLiteral("result.xlsx"));
    h.dialogs().expectMessagePrefix(QStringLiteral("当前检索结果中有 2 件藏品"), dlg::Button::Yes);
    h.dialogs().expectSave(path);
    // No skips thumbnails, so the workbook holds text cells only.
    h.dialogs().expectMessage(QStringLiteral("是否在每行中插入第一张图片的缩略图？"),
                              dlg::Button::No);
    h.dialogs().expectMessage(QStringLiteral("已将 2 件藏品导出到Excel工作簿：\n") + path);
    h.window()->exchange()->xlsxAction()->trigger();
    VERIFY_BOXES(h);

    XlsxReader reader(path);
    TableError error;
    QVERIFY(reader.open(&error));
    QStringList cells;
    // The first next() already yields the first item, then the second, then false, so the workbook
    // has exactly two data rows after whatever open() consumed.
    QVERIFY(reader.next(&cells));
    QCOMPARE(cells.at(1), QStringLiteral("开元通宝"));
    QVERIFY(reader.next(&cells));
    QCOMPARE(cells.at(1), QStringLiteral("袁大头"));
    QVERIFY(!reader.next(&cells));
    const auto boxes = h.dialogs().boxes();
    const auto save = std::find_if(boxes.cbegin(), boxes.cend(), [](const auto& b) {
        return b.kind == ScriptedDialogService::Kind::Save;
    });
    QVERIFY(save != boxes.cend());
    QCOMPARE(save->request.defaultExt, QStringLiteral("xlsx"));
    QCOMPARE(save->request.filter, QStringLiteral("Excel工作簿 (*.xlsx)|*.xlsx"));
    QCOMPARE(save->title, QStringLiteral("导出为Excel工作簿"));
}

void TestExchangeUi::csvOfWholeCollection()
{
    TestHarness& h = *m_h;
    h.combo(QStringLiteral("Combo1"))->setCurrentIndex(1);
    h.button(QStringLiteral("XPButton99"))->click();
    const QString path = h.path(QStringLiteral("all.csv"));
    // No writes the whole collection, so the file has four rows: the header and all three items.
    h.dialogs().expectMessagePrefix(QStringLiteral("当前检索结果中有 2 件藏品"), dlg::Button::No);
    h.dialogs().expectSave(path);
    h.dialogs().expectMessage(QStringLiteral("已将 3 件藏品导出到CSV文件：\n") + path);
    h.window()->exchange()->csvAction()->trigger();
    VERIFY_BOXES(h);
    QCOMPARE(readCsv(path).size(), 4);

    // Cancelling the question or the save box writes nothing.
    h.dialogs().expectMessagePrefix(QStringLiteral("当前检索结果中有 2 件藏品"),
                                    dlg::Button::Cancel);
    // A cancelled question stops the export before the save box; the calls below have no
    // VERIFY_BOXES of their own, so cleanup checks that their boxes were all used.
    h.window()->exchange()->csvAction()->trigger();
    h.dialogs().expectMessagePrefix(QStringLiteral("当前检索结果中有 2 件藏品"), dlg::Button::Yes);
    // An empty save path stands for a cancelled save box, so no file is written and no
    // confirmation is shown.
    h.dialogs().expectSave(QString());
    h.window()->exchange()->csvAction()->trigger();

    // The collection itself is refused as the target.
    h.dialogs().expectMessagePrefix(QStringLiteral("当前检索结果中有 2 件藏品"), dlg::Button::Yes);
    // Choosing the collection's own data file as the target is refused with a message rather than
    // overwriting it.
    h.dialogs().expectSave(h.defaultDataPath());
    h.dialogs().expectMessage(
        QStringLiteral("不能把藏品数据库文件本身作为导出文件，请另选一个文件名！"));
    h.window()->exchange()->csvAction()->trigger();
}

void TestExchangeUi::pdfCancelledLeavesNoFile()
{
    TestHarness& h = *m_h;
    ExchangeController* ex = h.window()->exchange();
    const QString path = h.path(QStringLiteral("cancel.pdf"));
    h.dialogs().expectSave(path);
    bool sawProgress = false;
    // The zero-delay timer fires inside the event loop that runs while the catalogue is being
    // generated, so the lambda runs before trigger() returns. If no progress dialog exists then,
    // sawProgress stays false and the test fails.
    QTimer::singleShot(0, this, [&] {
        if (QProgressDialog* p = ex->progressDialog()) {
            sawProgress = true;
            QCOMPARE(p->labelText(), QStringLiteral("正在生成藏品目录……"));
            QVERIFY(!h.window()->isEnabled());
            p->cancel();
        }
    });
    ex->pdfAction()->trigger();
    // Proves the dialog was actually seen and cancelled rather than the export finishing before
    // the timer fired.
    QVERIFY(sawProgress);
    QVERIFY(!QFile::exists(path));
    // Also rejects leftovers whose names extend the target name, so cancelling must remove any
    // partial file written beside the target.
    QVERIFY(QDir(h.path(QString())).entryList({QStringLiteral("cancel.pdf*")}).isEmpty());
    QVERIFY(!ex->progressDialog());
    // The window is disabled while the catalogue is generated and enabled again after a cancel.
    QVERIFY(h.window()->isEnabled());
}

void TestExchangeUi::pdfOfWholeCollection()
{
    TestHarness& h = *m_h;
    const QString path = h.path(QStringLiteral("catalogue.pdf"));
    h.dialogs().expectSave(path);
    h.dialogs().expectMessage(QStringLiteral("藏品目录（3 件藏品）已保存为PDF文件：\n") + path);
    h.window()->exchange()->pdfAction()->trigger();
    VERIFY_BOXES(h);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A PDF file starts with the five bytes %PDF-, which is enough to show the catalogue was
    // written as PDF.
    QCOMPARE(f.read(5), QByteArray("%PDF-"));
    const auto boxes = h.dialogs().boxes();
    QCOMPARE(boxes.at(0).title, QStringLiteral("打印藏品目录(PDF)"));
    QCOMPARE(boxes.at(0).request.defaultExt, QStringLiteral("pdf"));
    // The suggested name is built from the harness's fixed current date, the same fixed clock that
    // fills the report's check time.
    QCOMPARE(boxes.at(0).request.initialFile, QStringLiteral("藏品目录-20261212.pdf"));
}

void TestExchangeUi::healthReportShownAndSaved()
{
    TestHarness& h = *m_h;
    // A file in a month folder of the attachment directory beside the data file that no item
    // refers to, so the check finds exactly one problem.
    const QString orphan = h.defaultDataPath() + QStringLiteral(".pics/202601/left.jpg");
    QDir().mkpath(QFileInfo(orphan).absolutePath());
    {
        QFile f(orphan);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Fingerprints of the data file and the attachment tree taken before the check; comparing them
    // afterwards proves the check only reads.
    const QMap<QString, QByteArray> before =
        fingerprint({h.defaultDataPath(), h.defaultDataPath() + QStringLiteral(".pics")});
    h.window()->exchange()->checkAction()->trigger();
    HealthReportWindow* report = h.window()->exchange()->reportWindow();
    QVERIFY(report);
    QVERIFY(report->isVisible());
    QCOMPARE(report->findChild<QLabel*>(QStringLiteral("ReportSummary"))->text(),
             QStringLiteral("检查完毕，发现 1 个问题，详见下面的报告。"));
    const QString text =
        report->findChild<QPlainTextEdit*>(QStringLiteral("ReportText"))->toPlainText();
    // The report names files relative to the attachment folder with backslash separators, whatever
    // the platform.
    QVERIFY2(text.contains(QStringLiteral("202601\\left.jpg")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("检查时间：2026/12/12 10:20:30")));
    QCOMPARE(fingerprint({h.defaultDataPath(), h.defaultDataPath() + QStringLiteral(".pics")}),
             before);

    const QString saved = h.path(QStringLiteral("report.txt"));
    h.dialogs().expectSave(saved);
    h.dialogs().expectMessage(QStringLiteral("检查报告已保存到：\n") + saved);
    report->findChild<QAbstractButton*>(QStringLiteral("SaveReport"))->click();
    VERIFY_BOXES(h);
    QFile f(saved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The saved file must match the displayed text exactly once decoded as UTF-8.
    QCOMPARE(QString::fromUtf8(f.readAll()), text);
    report->findChild<QAbstractButton*>(QStringLiteral("CloseReport"))->click();
    QVERIFY(!report->isVisible());
}

void TestExchangeUi::notWhileEditing()
{
    TestHarness& h = *m_h;
    ExchangeController* ex = h.window()->exchange();
    // In adding mode every action returns without a box or a report window, so checking boxes() is
    // empty is enough.
    h.window()->mode().set(EditMode::Adding);
    ex->csvAction()->trigger();
    ex->xlsxAction()->trigger();
    ex->pdfAction()->trigger();
    ex->checkAction()->trigger();
    QVERIFY(h.dialogs().boxes().isEmpty());
    QVERIFY(!ex->reportWindow());
    QWidget* panel = h.find<QFrame>(QStringLiteral("Frame1"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                            panel->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(panel, &event);
    // The menu still opens while editing, but every entry in it is disabled.
    QTRY_VERIFY(ex->menu()->isVisible());
    for (QAction* a : ex->menu()->actions()) {
        if (!a->isSeparator())
            QVERIFY(!a->isEnabled());
    }
    ex->menu()->hide();
    // Back to browsing so that cleanup and the harness end in the normal mode.
    h.window()->mode().set(EditMode::Browsing);
}

void TestExchangeUi::damagedIndexRebuiltFromReport()
{
    TestHarness& h = *m_h;
    const QString path = h.defaultDataPath();
    // Another program takes an item out of the index behind the triggers' back.
    QVERIFY(TestDatabase::exec(path, QStringLiteral("INSERT INTO cp_fts (cp_fts, rowid, g) SELECT "
                                                    "'delete', id, g FROM cp_grams WHERE id=2")));
    // Inserting the 'delete' command into the full-text table removes item 2's grams from the
    // index while cp stays untouched, which is the state an outside writer bypassing the triggers
    // leaves behind.
    const QStringList before = items(path);
    ExchangeController* ex = h.window()->exchange();
    ex->checkAction()->trigger();
    HealthReportWindow* report = ex->reportWindow();
    QVERIFY(report && report->isVisible());
    QCOMPARE(summary(report), QStringLiteral("检查完毕，发现 1 个问题，详见下面的报告。"));
    QVERIFY2(indexSection(report).startsWith(QStringLiteral("五、搜索索引\n  搜索索引已损坏")),
             qPrintable(reportText(report)));
    QAbstractButton* rebuild = rebuildButton(report);
    QVERIFY(rebuild && rebuild->isEnabled());
    QCOMPARE(rebuild->text(), QStringLiteral("重建搜索索引"));
    QCOMPARE(rebuild->accessibleName(), QStringLiteral("重建搜索索引"));

    // No leaves it as it is.
    h.dialogs().expectMessage(RebuildQuestion, dlg::Button::No);
    // The question offers only Yes and No with No as the default, and No leaves the index damaged.
    rebuild->click();
    VERIFY_BOXES(h);
    const auto& asked = h.dialogs().boxes().constLast();
    QCOMPARE(asked.buttons, dlg::Buttons::YesNo);
    QCOMPARE(asked.defaultButton, dlg::Button::No);
    QVERIFY(!SearchIndex::check(*h.window()->collection().database(), nullptr));

    // Not while an item is edited: the window stays open beside the form.
    h.window()->mode().set(EditMode::Modifying);
    // In modifying mode the rebuild is refused with a message, and the report stays open beside
    // the edit form.
    h.dialogs().expectMessage(
        QStringLiteral("请先保存或取消正在编辑的内容，回到藏品浏览后再重建搜索索引。"));
    rebuild->click();
    VERIFY_BOXES(h);
    h.window()->mode().set(EditMode::Browsing);
    QVERIFY(!SearchIndex::check(*h.window()->collection().database(), nullptr));

    bool sawProgress = false;
    // The third argument runs when the question is answered, so the timer it starts fires inside
    // the rebuild's event loop and can see the progress dialog and its label.
    h.dialogs().expectMessage(RebuildQuestion, dlg::Button::Yes, [&] {
        QTimer::singleShot(0, this, [&] {
            if (QProgressDialog* p = ex->progressDialog()) {
                sawProgress = p->labelText() == QStringLiteral("正在重建搜索索引……");
            }
        });
    });
    h.dialogs().expectMessage(QStringLiteral("搜索索引重建完成。"));
    rebuild->click();
    VERIFY_BOXES(h);
    QVERIFY(sawProgress);
    // The progress dialog is gone and the window is enabled again once the rebuild ends.
    QVERIFY(!ex->progressDialog());
    QVERIFY(h.window()->isEnabled());
    QVERIFY(SearchIndex::check(*h.window()->collection().database(), nullptr));
    // The rebuild changed no column of any item.
    QCOMPARE(items(path), before);

    // The report was made again.
    QVERIFY(report->isVisible());
    // After a successful rebuild the check is run again in the same report window, whose summary
    // now reports no problems and whose rebuild button is disabled.
    QCOMPARE(summary(report), QStringLiteral("检查完毕，没有发现问题。"));
    QVERIFY2(indexSection(report).startsWith(QStringLiteral("五、搜索索引\n  正常。")),
             qPrintable(reportText(report)));
    QVERIFY(!rebuild->isEnabled());

    // The search finds the item the index had lost.
    h.combo(QStringLiteral("Combo4"))->setCurrentIndex(2);
    // This character matches only the stamp item, the one whose grams were removed, so one hit
    // shows the rebuilt index serves searches.
    h.edit(QStringLiteral("Text0"))->setText(QStringLiteral("猴"));
    h.button(QStringLiteral("XPButton99"))->click();
    QCOMPARE(h.window()->results().count(), 1);
}

void TestExchangeUi::soundAndAbsentIndex()
{
    TestHarness& h = *m_h;
    ExchangeController* ex = h.window()->exchange();
    ex->checkAction()->trigger();
    HealthReportWindow* report = ex->reportWindow();
    QCOMPARE(summary(report), QStringLiteral("检查完毕，没有发现问题。"));
    QVERIFY2(indexSection(report).startsWith(QStringLiteral("五、搜索索引\n  正常。")),
             qPrintable(reportText(report)));
    // A sound index offers no rebuild.
    QVERIFY(!rebuildButton(report)->isEnabled());

    // A file without the index: no problem, but it can be made.
    QVERIFY(SearchIndex::drop(*h.window()->collection().database(), nullptr));
    ex->checkAction()->trigger();
    QCOMPARE(summary(report), QStringLiteral("检查完毕，没有发现问题。"));
    QVERIFY2(indexSection(report).startsWith(
                 QStringLiteral("五、搜索索引\n  这个收藏文件没有搜索索引。这不是问题")),
             qPrintable(reportText(report)));
    QVERIFY(rebuildButton(report)->isEnabled());

    h.dialogs().expectMessage(RebuildQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(QStringLiteral("搜索索引重建完成。"));
    rebuildButton(report)->click();
    VERIFY_BOXES(h);
    // After the rebuild the index exists and is ready, and the report, made again, shows it as
    // normal.
    QCOMPARE(SearchIndex::state(*h.window()->collection().database()), SearchIndex::State::Ready);
    QVERIFY(indexSection(report).startsWith(QStringLiteral("五、搜索索引\n  正常。")));
    QVERIFY(!rebuildButton(report)->isEnabled());
}

void TestExchangeUi::rebuildFailureKeepsTheIndex()
{
    TestHarness& h = *m_h;
    const QString path = h.defaultDataPath();
    // Removes item 1 from the index so the report offers a rebuild.
    QVERIFY(TestDatabase::exec(path, QStringLiteral("INSERT INTO cp_fts (cp_fts, rowid, g) SELECT "
                                                    "'delete', id, g FROM cp_grams WHERE id=1")));
    ExchangeController* ex = h.window()->exchange();
    ex->checkAction()->trigger();
    HealthReportWindow* report = ex->reportWindow();
    QVERIFY(rebuildButton(report)->isEnabled());
    const QString shown = reportText(report);

    // Another program holds the file for writing meanwhile.
    sqlite3* other = nullptr;
    // A second connection holding BEGIN IMMEDIATE takes the write lock, so the rebuild's write
    // transaction fails; closer closes the connection even when a check fails early.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(other, sqlite3_close);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    h.dialogs().expectMessage(RebuildQuestion, dlg::Button::Yes);
    h.dialogs().expectMessagePrefix(QStringLiteral("重建搜索索引时出现错误："));
    rebuildButton(report)->click();
    // The rollback comes after the click returns, so the lock was held for the whole rebuild
    // attempt, and before VERIFY_BOXES so a failure there does not leave the file locked.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    VERIFY_BOXES(h);
    // The error box must say the file is in use by another program.
    QVERIFY(h.dialogs().boxes().constLast().text.contains(QStringLiteral("正被其他程序使用")));
    QVERIFY(h.window()->isEnabled());
    // Still the old index and the old report, the button still offered.
    QCOMPARE(SearchIndex::state(*h.window()->collection().database()), SearchIndex::State::Ready);
    // A failed rebuild keeps the old index: it still exists but still fails the check, the report
    // text is unchanged and the button stays enabled.
    QVERIFY(!SearchIndex::check(*h.window()->collection().database(), nullptr));
    QCOMPARE(reportText(report), shown);
    QVERIFY(rebuildButton(report)->isEnabled());
}

XIULAN_TEST_MAIN(TestExchangeUi)
#include "tst_exchangeui.moc"
