/*
 * Drives the import window inside a running main window through a TestHarness whose scripted
 * dialogs supply the gate's input, the file choosers and the expected message boxes. Each test
 * starts from a fresh default database holding one item, plus the small CSV at m_csv. The
 * anonymous-namespace helpers find widgets by object name and read the preview table by column
 * title. openChecked opens a file through the ImportController and waits until the window reports
 * isChecked, because the preview and counts are only final after that whole-file check. The tests
 * cover the action and its gate, the guessed mapping and its preview, error display, an import
 * that remembers its mapping, cancellation and saving the report.
 */
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "common/EditMode.h"
#include "exchange/ExchangeController.h"
#include "importing/ImportController.h"
#include "importing/ImportFields.h"
#include "importing/ImportMapping.h"
#include "importing/ImportSources.h"
#include "importing/ImportWindow.h"
#include "importing/TableSource.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Three data rows. The second has a non-numeric quantity, so it must be refused and two rows stay
// importable. Every number starts with QB-, so itemsWithNumber counts only rows that came from
// this file.
const QByteArray SmallCsv = "藏品名称,自定义编号,藏品数量,材质\n"
                            "五铢钱,QB-1,3,铜\n"
                            "半两钱,QB-2,许多,铜\n"
                            "刀币,QB-3,1,青铜\n";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Fails on an open error and also on a short write.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QComboBox* target(ImportWindow* w, int column)
{
    // Each target combo is named by the zero-based position of its source column in the file.
    return w->findChild<QComboBox*>(QStringLiteral("ImportTarget_%1").arg(column));
}

void setTarget(ImportWindow* w, int column, const QString& key)
{
    QComboBox* combo = target(w, column);
    // findData returns -1 for an unknown key, and setCurrentIndex(-1) then clears the selection
    // rather than failing.
    combo->setCurrentIndex(combo->findData(key));
}

QTableWidget* previewTable(ImportWindow* w)
{
    return w->findChild<QTableWidget*>(QStringLiteral("ImportPreviewTable"));
}

QStringList previewTitles(ImportWindow* w)
{
    QStringList out;
    QTableWidget* table = previewTable(w);
    // Titles come back in display order, and a header item is assumed for every column.
    for (int c = 0; c < table->columnCount(); ++c)
        out << table->horizontalHeaderItem(c)->text();
    return out;
}

// The preview cell of a row under the column with this title.
QString previewCell(ImportWindow* w, int row, const QString& title)
{
    const qsizetype column = previewTitles(w).indexOf(title);
    QTableWidgetItem* item = column < 0 ? nullptr : previewTable(w)->item(row, int(column));
    return item ? item->text() : QStringLiteral("<none>");
}

QString labelText(ImportWindow* w, const QString& name)
{
    return w->findChild<QLabel*>(name)->text();
}

QAbstractButton* button(ImportWindow* w, const QString& name)
{
    return w->findChild<QAbstractButton*>(name);
}

qint64 itemsWithNumber(const QString& dataPath)
{
    // The QB- filter leaves out the item that init added.
    return TestDatabase::scalar(dataPath, QStringLiteral("SELECT COUNT(*) FROM cp WHERE bh LIKE "
                                                         "'QB-%'"))
        .toLongLong();
}

} // namespace

class TestImportWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void commandAsksForTheFileBehindTheGate();
    void refusedGateDoesNothing();
    void offeredFromMenuAndSettingsPage();
    void previewOfGuessedMapping();
    void mappingChangesPreview();
    void fileErrorShown_data();
    void fileErrorShown();
    void importWritesRowsAndRemembersMapping();
    void cancelDuringImportLeavesNothing();
    void reportSaved();

private:
    // Opens the window on the file and waits for the whole-file check.
    ImportWindow* openChecked(const QString& path);

    // Rebuilt in init and released in cleanup, after the queued dialog answers have been checked.
    std::unique_ptr<TestHarness> m_h;
    QString m_csv;
};

void TestImportWindow::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_h->addItem(QStringLiteral("开元通宝"));
    m_h->startWindow();
    m_csv = m_h->path(QStringLiteral("藏品清单.csv"));
    QVERIFY(writeFile(m_csv, SmallCsv));
}

void TestImportWindow::cleanup()
{
    // VERIFY_BOXES checks the scripted dialogs, and it only runs when a harness exists.
    if (m_h)
        VERIFY_BOXES(*m_h);
    m_h.reset();
}

ImportWindow* TestImportWindow::openChecked(const QString& path)
{
    ImportController* importer = m_h->window()->importer();
    importer->open(path);
    ImportWindow* w = importer->window();
    // Returns null when the controller opened no window or the check did not finish within
    // qWaitFor's default timeout.
    if (!w)
        return nullptr;
    if (!QTest::qWaitFor([w] { return w->isChecked(); }))
        return nullptr;
    return w;
}

void TestImportWindow::commandAsksForTheFileBehindTheGate()
{
    TestHarness& h = *m_h;
    ImportController* importer = h.window()->importer();
    QAction* action = importer->action();
    QCOMPARE(action->objectName(), QStringLiteral("actionImport"));
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));

    // Answers are queued in the order they are asked: the gate's input first, then the open-file
    // chooser returning m_csv.
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.dialogs().expectOpen(m_csv);
    action->trigger();
    VERIFY_BOXES(h);
    // The last box is the file chooser, and its request carries the filter and the start folder.
    const dlg::FileDialogRequest asked = h.dialogs().boxes().last().request;
    // Filter entries are "caption (patterns)" joined by '|', with the table formats first and all
    // files also offered.
    QVERIFY(asked.filter.startsWith(QStringLiteral("表格文件 (*.csv *.txt *.tsv *.xlsx)|")));
    QVERIFY(asked.filter.contains(QStringLiteral("所有文件 (*)")));
    ImportWindow* w = importer->window();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("导入藏品"));
    QCOMPARE(w->path(), m_csv);
    QVERIFY(w->isModal());
    button(w, QStringLiteral("ImportCancel"))->click();
    // The window goes away asynchronously, hence the retrying check.
    QTRY_VERIFY(!importer->window());

    // The next time starts in the folder of the last file.
    h.dialogs().expectOpen(QString());
    action->trigger();
    QCOMPARE(h.dialogs().boxes().last().request.initialDir, QFileInfo(m_csv).absolutePath());
    QVERIFY(!importer->window());
}

void TestImportWindow::refusedGateDoesNothing()
{
    TestHarness& h = *m_h;
    h.dialogs().expectInput(QString());
    // An empty gate answer fails the login with this message, and no file chooser may follow.
    h.dialogs().expectMessage(QStringLiteral("输入的密码为空或取消，管理员登录失败！"));
    h.window()->importer()->action()->trigger();
    VERIFY_BOXES(h);
    // Checks the kind of every recorded box, not just the last one.
    for (const ScriptedDialogService::Box& box : h.dialogs().boxes())
        QVERIFY(box.kind != ScriptedDialogService::Kind::Open);
    QVERIFY(!h.window()->importer()->window());
}

void TestImportWindow::offeredFromMenuAndSettingsPage()
{
    TestHarness& h = *m_h;
    QAction* action = h.window()->importer()->action();
    // The same QAction is shared with the exchange menu.
    QVERIFY(h.window()->exchange()->menu()->actions().contains(action));
    QAbstractButton* settingsButton = h.button(QStringLiteral("ImportButton"));
    QVERIFY(settingsButton);
    QCOMPARE(settingsButton->text(), QStringLiteral("导入藏品…"));
    // The settings button is hidden until the settings page is shown.
    QVERIFY(!settingsButton->isVisible());

    // Never while an item is edited.
    h.window()->mode().set(EditMode::Adding);
    // While an item is being added the action is disabled, and triggering it raises no box at all.
    QVERIFY(!action->isEnabled());
    action->trigger();
    QVERIFY(h.dialogs().boxes().isEmpty());
    h.window()->mode().set(EditMode::Browsing);
    QVERIFY(action->isEnabled());

    // The settings page offers it too, and the gate already passed there.
    h.dialogs().expectInput(QStringLiteral("580417"));
    // XPButton9 shows the settings page, and its gate consumes the queued input.
    h.button(QStringLiteral("XPButton9"))->click();
    QVERIFY(settingsButton->isVisible());
    // Only a file answer is queued for the settings button.
    h.dialogs().expectOpen(m_csv);
    settingsButton->click();
    VERIFY_BOXES(h);
    ImportWindow* w = h.window()->importer()->window();
    QVERIFY(w && w->isVisible());
    w->reject();
    // A second click on XPButton9 leaves the settings page, which hides the import button again.
    h.button(QStringLiteral("XPButton9"))->click();
    QVERIFY(!settingsButton->isVisible());
}

void TestImportWindow::previewOfGuessedMapping()
{
    ImportWindow* w = openChecked(m_csv);
    QVERIFY(w);
    // The file label shows the path with native separators.
    QCOMPARE(labelText(w, QStringLiteral("ImportFile")), QDir::toNativeSeparators(m_csv));
    const QStringList keys{QStringLiteral("name"), QStringLiteral("bh"), QStringLiteral("sl"),
                           QStringLiteral("cz")};
    // The four headers are guessed, in column order, as these field keys.
    QCOMPARE(w->mapping().keys(), keys);
    auto* mapping = w->findChild<QTableWidget*>(QStringLiteral("ImportMappingTable"));
    // The mapping table has one row per source column: the header, then its first data value as a
    // sample.
    QCOMPARE(mapping->item(0, 0)->text(), QStringLiteral("藏品名称"));
    QCOMPARE(mapping->item(0, 1)->text(), QStringLiteral("五铢钱"));
    // The sheet chooser stays hidden for this CSV, and the first encoding entry is automatic
    // detection.
    QVERIFY(!w->findChild<QComboBox*>(QStringLiteral("ImportSheet"))->isVisible());
    QVERIFY(w->findChild<QComboBox*>(QStringLiteral("ImportEncoding"))
                ->itemText(0)
                .startsWith(QStringLiteral("自动检测（")));

    QTableWidget* table = previewTable(w);
    QCOMPARE(table->rowCount(), 3);
    // The preview starts with row number and action, ends with problems, and puts the mapped
    // fields between them under their ImportFields captions.
    QCOMPARE(previewTitles(w).mid(0, 2),
             QStringList({QStringLiteral("行号"), QStringLiteral("处理")}));
    QCOMPARE(previewTitles(w).last(), QStringLiteral("问题"));
    QCOMPARE(previewCell(w, 0, QStringLiteral("行号")), QStringLiteral("2"));
    QCOMPARE(previewCell(w, 0, QStringLiteral("处理")), QStringLiteral("添加"));
    QCOMPARE(previewCell(w, 0, ImportFields::caption(QStringLiteral("name"))),
             QStringLiteral("五铢钱"));
    QCOMPARE(previewCell(w, 2, ImportFields::caption(QStringLiteral("cz"))),
             QStringLiteral("青铜"));
    // The row whose quantity is no number is refused, and looks it.
    QCOMPARE(previewCell(w, 1, QStringLiteral("处理")), QStringLiteral("不导入"));
    QVERIFY(!previewCell(w, 1, QStringLiteral("问题")).isEmpty());
    // A refused row is marked by a different background and a tooltip as well as its text.
    QVERIFY(table->item(1, 0)->background() != table->item(0, 0)->background());
    QVERIFY(!table->item(1, 0)->toolTip().isEmpty());

    // Three rows: two importable, both added because no QB- numbers exist yet, one refused, and no
    // new categories.
    QCOMPARE(labelText(w, QStringLiteral("ImportCounts")),
             QStringLiteral("共 3 行：可以导入 2 行（添加 2，更新 0），跳过 0 行，"
                            "有问题不能导入 1 行；将新建分类 0 个。"));
    QVERIFY(button(w, QStringLiteral("ImportStart"))->isEnabled());
    QVERIFY(w->findChild<QComboBox*>(QStringLiteral("ImportDuplicates"))->isEnabled());

    button(w, QStringLiteral("ImportShowProblems"))->click();
    auto* problems = w->findChild<QDialog*>(QStringLiteral("ImportProblems"));
    QVERIFY(problems && problems->isVisible());
    const QString listed =
        problems->findChild<QPlainTextEdit*>(QStringLiteral("ImportProblemsText"))->toPlainText();
    // The problems dialog must include at least the first refusal text from the preview.
    QVERIFY2(listed.contains(w->preview().refusals.value(0)), qPrintable(listed));
    problems->close();
}

void TestImportWindow::mappingChangesPreview()
{
    ImportWindow* w = openChecked(m_csv);
    QVERIFY(w);
    const QString material = ImportFields::caption(QStringLiteral("cz"));
    const QString remarks = ImportFields::caption(QStringLiteral("xx"));
    QVERIFY(previewTitles(w).contains(material));

    // Moving column 3 to xx swaps the material column for remarks in the preview right away. The
    // whole-file check then runs again and is awaited.
    setTarget(w, 3, QStringLiteral("xx"));
    QVERIFY(!previewTitles(w).contains(material));
    QCOMPARE(previewCell(w, 0, remarks), QStringLiteral("铜"));
    QVERIFY(QTest::qWaitFor([w] { return w->isChecked(); }));

    // Without 自定义编号 no duplicate can be found.
    setTarget(w, 1, ImportFields::Skip);
    // With Skip, column 1 maps to nothing, so both the duplicate chooser and the bh preview column
    // go away.
    QVERIFY(!w->findChild<QComboBox*>(QStringLiteral("ImportDuplicates"))->isEnabled());
    QVERIFY(!previewTitles(w).contains(ImportFields::caption(QStringLiteral("bh"))));

    // Two columns on one field: said in the counts line, and no import.
    setTarget(w, 1, QStringLiteral("name"));
    // Mapping two columns to name is a mapping problem: its text replaces the counts line and
    // Start is disabled.
    const QString problem = w->mapping().problem();
    QVERIFY(!problem.isEmpty());
    QCOMPARE(labelText(w, QStringLiteral("ImportCounts")), problem);
    QVERIFY(!button(w, QStringLiteral("ImportStart"))->isEnabled());

    setTarget(w, 1, QStringLiteral("bh"));
    // After the original target is restored and checked again, Start is enabled once more.
    QVERIFY(QTest::qWaitFor([w] { return w->isChecked(); }));
    QVERIFY(button(w, QStringLiteral("ImportStart"))->isEnabled());
}

void TestImportWindow::fileErrorShown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QStringLiteral("空的.csv") << QByteArray();
    // The "-" marker means no file is written, so this row opens a path that does not exist.
    QTest::newRow("missing") << QStringLiteral("没有这个文件.csv") << QByteArray("-");
}

void TestImportWindow::fileErrorShown()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = m_h->path(name);
    if (bytes != "-")
        QVERIFY(writeFile(path, bytes));
    TableError expected;
    // The expected error comes from the same kind of source the window opens, so no message text
    // is hard-coded.
    QVERIFY(!ImportSources::make(path)->open(&expected));

    ImportController* importer = m_h->window()->importer();
    // Opened without openChecked: the window still appears, showing the open error in the counts
    // line with an empty preview.
    importer->open(path);
    ImportWindow* w = importer->window();
    QVERIFY(w);
    QCOMPARE(labelText(w, QStringLiteral("ImportCounts")), expected.description());
    QVERIFY(!button(w, QStringLiteral("ImportStart"))->isEnabled());
    QCOMPARE(previewTable(w)->rowCount(), 0);
    w->reject();
}

void TestImportWindow::importWritesRowsAndRemembersMapping()
{
    TestHarness& h = *m_h;
    ImportWindow* w = openChecked(m_csv);
    QVERIFY(w);
    // Skipping column 3 leaves cz empty on every imported row.
    setTarget(w, 3, ImportFields::Skip);
    QVERIFY(QTest::qWaitFor([w] { return w->isChecked(); }));

    // The summary is read right after the click, so the import has finished inside it.
    button(w, QStringLiteral("ImportStart"))->click();
    const ImportRun::Summary* summary = w->summary();
    QVERIFY(summary);
    QCOMPARE(summary->status, ImportRun::Summary::Status::Done);
    // Two rows are added; the refused row is not.
    QCOMPARE(summary->added, qint64(2));
    auto* text = w->findChild<QPlainTextEdit*>(QStringLiteral("ImportSummary"));
    QVERIFY(text->isVisible());
    QVERIFY(text->toPlainText().contains(summary->text(m_csv)));
    QVERIFY(button(w, QStringLiteral("ImportClose"))->isVisible());
    // After the import, the summary text and Close replace the preview.
    QVERIFY(!previewTable(w)->isVisible());

    QCOMPARE(itemsWithNumber(h.defaultDataPath()), qint64(2));
    // COALESCE turns a NULL cz into '', so "1|" means quantity 1 and no material.
    QCOMPARE(TestDatabase::scalar(
                 h.defaultDataPath(),
                 QStringLiteral("SELECT sl || '|' || COALESCE(cz, '') FROM cp WHERE bh='QB-3'"))
                 .toString(),
             QStringLiteral("1|"));
    // The collection announced the write; the result on show follows.
    QCOMPARE(h.window()->results().count(), 3);
    button(w, QStringLiteral("ImportClose"))->click();
    QTRY_VERIFY(!h.window()->importer()->window());

    // The same header is mapped the way it was used.
    ImportWindow* again = openChecked(m_csv);
    QVERIFY(again);
    QCOMPARE(again->mapping().key(3), ImportFields::Skip);
    again->reject();
}

void TestImportWindow::cancelDuringImportLeavesNothing()
{
    TestHarness& h = *m_h;
    QByteArray bytes = "藏品名称,自定义编号,藏品数量\n";
    // 500 rows, all numbered QB-, none of which may remain after cancelling.
    for (int i = 1; i <= 500; ++i)
        bytes += QStringLiteral("藏品%1,QB-%1,1\n").arg(i).toUtf8();
    QVERIFY(writeFile(m_csv, bytes));
    ImportWindow* w = openChecked(m_csv);
    QVERIFY(w);

    bool boxSeen = false;
    // The zero-delay timer fires in the event loop that runs during the import, while the progress
    // box is up. It clicks the box's first push button to stop the import.
    QTimer::singleShot(0, w, [w, &boxSeen] {
        auto* box = w->findChild<QProgressDialog*>(QStringLiteral("ImportProgress"));
        boxSeen =
            box && box->isVisible() && box->labelText().startsWith(QStringLiteral("正在导入"));
        if (auto* stop = box ? box->findChild<QPushButton*>() : nullptr)
            stop->click();
    });
    button(w, QStringLiteral("ImportStart"))->click();
    // boxSeen shows the timer ran while the progress box was visible with its importing label.
    QVERIFY(boxSeen);
    QVERIFY(w->summary());
    QCOMPARE(w->summary()->status, ImportRun::Summary::Status::Cancelled);
    QCOMPARE(labelText(w, QStringLiteral("ImportOutcome")),
             QStringLiteral("已取消导入，藏品数据没有任何改变。"));
    QVERIFY(w->findChild<QPlainTextEdit*>(QStringLiteral("ImportSummary"))
                ->toPlainText()
                .contains(QStringLiteral("已取消导入，藏品数据没有任何改变。")));
    // The progress box is gone once the import has ended.
    QVERIFY(!w->findChild<QProgressDialog*>(QStringLiteral("ImportProgress")));
    QCOMPARE(itemsWithNumber(h.defaultDataPath()), qint64(0));
    // Only init's item is still shown, so the cancelled import announced no rows.
    QCOMPARE(h.window()->results().count(), 1);
}

void TestImportWindow::reportSaved()
{
    TestHarness& h = *m_h;
    ImportWindow* w = openChecked(m_csv);
    QVERIFY(w);
    // The import runs first so that a summary exists to save.
    button(w, QStringLiteral("ImportStart"))->click();
    QVERIFY(w->summary());

    const QString report = h.path(QStringLiteral("导入报告.txt"));
    // The save chooser returns the report path, and the confirmation box must name that same path.
    h.dialogs().expectSave(report);
    h.dialogs().expectMessage(QStringLiteral("导入报告已保存到：\n") + report);
    button(w, QStringLiteral("ImportSaveReport"))->click();
    VERIFY_BOXES(h);
    QFile saved(report);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The saved file is UTF-8 text equal to what the summary box shows.
    QCOMPARE(QString::fromUtf8(saved.readAll()),
             w->findChild<QPlainTextEdit*>(QStringLiteral("ImportSummary"))->toPlainText());

    // A file that cannot be written is said, through a box.
    const QString blocked = h.path(QStringLiteral("没有的文件夹/报告.txt"));
    h.dialogs().expectSave(blocked);
    h.dialogs().expectMessagePrefix(QStringLiteral("保存导入报告时出现错误："));
    button(w, QStringLiteral("ImportSaveReport"))->click();
    VERIFY_BOXES(h);
    QVERIFY(!QFile::exists(blocked));
}

XIULAN_TEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
