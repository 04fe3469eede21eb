#include "ExchangeFixture.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "common/MainState.h"
#include "exchange/ExchangeController.h"
#include "exchange/HealthReportWindow.h"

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

namespace {

const QStringList MenuTexts = {QStringLiteral("导出为CSV…"), QStringLiteral("打印藏品目录(PDF)…"),
                               QStringLiteral("检查藏品数据完整性…")};

QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator())
            out << a->text();
    }
    return out;
}

QList<QStringList> readCsv(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return parseCsv(QString::fromUtf8(f.readAll().mid(3)));
}

} // namespace

class TestExchangeUi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void contextMenus();
    void csvOfResultByShortcut();
    void csvOfWholeCollection();
    void pdfCancelledLeavesNoFile();
    void pdfOfWholeCollection();
    void healthReportShownAndSaved();
    void notWhileEditing();

private:
    std::unique_ptr<TestHarness> m_h;
    qint64 m_coins = 0;
};

void TestExchangeUi::init()
{
    m_h = std::make_unique<TestHarness>();
    TestHarness& h = *m_h;
    QVERIFY(h.createDefaultDatabase());
    m_coins = h.addCategory(QStringLiteral("钱币"));
    const qint64 stamps = h.addCategory(QStringLiteral("邮票"));
    h.addItem(QStringLiteral("开元通宝"), 30, m_coins);
    h.addItem(QStringLiteral("猴票"), 1, stamps);
    h.addItem(QStringLiteral("袁大头"), 7, m_coins);
    h.startWindow();
    QVERIFY(h.window()->state().resultShown);
}

void TestExchangeUi::cleanup()
{
    if (m_h)
        VERIFY_BOXES(*m_h);
    m_h.reset();
}

void TestExchangeUi::contextMenus()
{
    TestHarness& h = *m_h;
    ExchangeController* ex = h.window()->exchange();
    QCOMPARE(ex->csvAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(ex->pdfAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    for (const QString& name : {QStringLiteral("Frame1"), QStringLiteral("Label7"),
                                QStringLiteral("Label8"), QStringLiteral("Label10")}) {
        QWidget* source = h.find<QWidget>(name);
        QVERIFY2(source, qPrintable(name));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                                source->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(source, &event);
        QTRY_VERIFY2(ex->menu()->isVisible(), qPrintable(name));
        QCOMPARE(menuTexts(ex->menu()), MenuTexts);
        for (QAction* a : ex->menu()->actions())
            QVERIFY(a->isEnabled());
        ex->menu()->hide();
    }
}

void TestExchangeUi::csvOfResultByShortcut()
{
    TestHarness& h = *m_h;
    // Narrow the result to one category.
    h.combo(QStringLiteral("Combo1"))->setCurrentIndex(1);
    h.button(QStringLiteral("XPButton99"))->click();
    QCOMPARE(h.window()->state().recCount, 2);

    const QString path = h.path(QStringLiteral("result.csv"));
    h.dialogs().expectMessage(QStringLiteral("当前检索结果中有 2 件藏品，全部藏品共有 3 件。\n\n"
                                             "选择“是”只输出当前检索结果，选择“否”输出全部藏品。"),
                              dlg::Button::Yes);
    h.dialogs().expectSave(path);
    h.dialogs().expectMessage(QStringLiteral("已将 2 件藏品导出到CSV文件：\n") + path);
    QWidget* window = h.window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(h.edit(QStringLiteral("Text2")), Qt::Key_E, Qt::ControlModifier);
    VERIFY_BOXES(h);

    const QList<QStringList> rows = readCsv(path);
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
    QVERIFY(window->isEnabled());
}

void TestExchangeUi::csvOfWholeCollection()
{
    TestHarness& h = *m_h;
    h.combo(QStringLiteral("Combo1"))->setCurrentIndex(1);
    h.button(QStringLiteral("XPButton99"))->click();
    const QString path = h.path(QStringLiteral("all.csv"));
    h.dialogs().expectMessagePrefix(QStringLiteral("当前检索结果中有 2 件藏品"), dlg::Button::No);
    h.dialogs().expectSave(path);
    h.dialogs().expectMessage(QStringLiteral("已将 3 件藏品导出到CSV文件：\n") + path);
    h.window()->exchange()->csvAction()->trigger();
    VERIFY_BOXES(h);
    QCOMPARE(readCsv(path).size(), 4);

    // Cancelling the question or the save box writes nothing.
    h.dialogs().expectMessagePrefix(QStringLiteral("当前检索结果中有 2 件藏品"),
                                    dlg::Button::Cancel);
    h.window()->exchange()->csvAction()->trigger();
    h.dialogs().expectMessagePrefix(QStringLiteral("当前检索结果中有 2 件藏品"), dlg::Button::Yes);
    h.dialogs().expectSave(QString());
    h.window()->exchange()->csvAction()->trigger();

    // The collection itself is refused as the target.
    h.dialogs().expectMessagePrefix(QStringLiteral("当前检索结果中有 2 件藏品"), dlg::Button::Yes);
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
    QTimer::singleShot(0, this, [&] {
        if (QProgressDialog* p = ex->progressDialog()) {
            sawProgress = true;
            QCOMPARE(p->labelText(), QStringLiteral("正在生成藏品目录……"));
            QVERIFY(!h.window()->isEnabled());
            p->cancel();
        }
    });
    ex->pdfAction()->trigger();
    QVERIFY(sawProgress);
    QVERIFY(!QFile::exists(path));
    QVERIFY(QDir(h.path(QString())).entryList({QStringLiteral("cancel.pdf*")}).isEmpty());
    QVERIFY(!ex->progressDialog());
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
    QCOMPARE(f.read(5), QByteArray("%PDF-"));
    const auto boxes = h.dialogs().boxes();
    QCOMPARE(boxes.at(0).title, QStringLiteral("打印藏品目录(PDF)"));
    QCOMPARE(boxes.at(0).request.defaultExt, QStringLiteral("pdf"));
    QCOMPARE(boxes.at(0).request.initialFile, QStringLiteral("藏品目录-20261212.pdf"));
}

void TestExchangeUi::healthReportShownAndSaved()
{
    TestHarness& h = *m_h;
    const QString orphan = h.defaultDataPath() + QStringLiteral(".pics/202601/left.jpg");
    QDir().mkpath(QFileInfo(orphan).absolutePath());
    {
        QFile f(orphan);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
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
    QCOMPARE(QString::fromUtf8(f.readAll()), text);
    report->findChild<QAbstractButton*>(QStringLiteral("CloseReport"))->click();
    QVERIFY(!report->isVisible());
}

void TestExchangeUi::notWhileEditing()
{
    TestHarness& h = *m_h;
    ExchangeController* ex = h.window()->exchange();
    h.window()->state().editMode = MainState::Adding;
    ex->csvAction()->trigger();
    ex->pdfAction()->trigger();
    ex->checkAction()->trigger();
    QVERIFY(h.dialogs().boxes().isEmpty());
    QVERIFY(!ex->reportWindow());
    QWidget* panel = h.find<QFrame>(QStringLiteral("Frame1"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                            panel->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(panel, &event);
    QTRY_VERIFY(ex->menu()->isVisible());
    for (QAction* a : ex->menu()->actions()) {
        if (!a->isSeparator())
            QVERIFY(!a->isEnabled());
    }
    ex->menu()->hide();
    h.window()->state().editMode = MainState::Browsing;
}

XIULAN_TEST_MAIN(TestExchangeUi)
#include "tst_exchangeui.moc"
