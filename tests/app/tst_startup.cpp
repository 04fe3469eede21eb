#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

const QString NotFound = QStringLiteral("没有找到符合要求的藏品记录！");
const QString ConnectError = QStringLiteral("连接数据库时出现错误：");
const QString AskRestore = QStringLiteral("您要从系统默认的备份数据库恢复数据吗？");
const QString NoBackup = QStringLiteral("没有找到系统默认的备份数据库！");
const QString AskFind = QStringLiteral("您要重新查找数据库吗？");
const QString Connected = QStringLiteral("数据库连接成功！");

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freshStartOnEmptyDatabase();
    void startShowsLastAddedItem();
    void storedOrderBy_data();
    void storedOrderBy();
    void missingDatabaseWithoutBackupEnds();
    void restoreFromBackupMovesDamagedFileAside();
    void restoreWhenDatabaseMissing();
    void storedOrderSurvivesRecovery();
    void cancelledOpenDialogAsksAgain();
    void chosenFileNotADatabase();
    void chosenDatabaseConnects();
    void closingTwiceLeavesEqualBackup();
    void damagedDatabaseAtExitKeepsBackup();
    void windowPlacement_data();
    void windowPlacement();
};

void TestStartup::freshStartOnEmptyDatabase()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    VERIFY_BOXES(h);
    const auto box = h.dialogs().messages().constFirst();
    QCOMPARE(box.title, QStringLiteral("数据库检索结果"));
    QCOMPARE(box.icon, dlg::Icon::Exclamation);

    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("-"));
    QCOMPARE(h.label(QStringLiteral("Label10"))->text(), QStringLiteral("-"));
    for (const char* name : {"Text1", "Text2", "Text3", "Textsl", "Text4", "Text10", "Text12",
                             "Text13", "Text14", "Text15", "Text16"}) {
        QLineEdit* field = h.edit(QLatin1String(name));
        QVERIFY2(field, name);
        QVERIFY2(field->text().isEmpty(), name);
        QVERIFY2(field->isReadOnly(), name);
    }
    QVERIFY(h.find<QPlainTextEdit>(QStringLiteral("Text11"))->isReadOnly());
    QVERIFY(!h.button(QStringLiteral("XPButton1"))->isEnabled());
    QVERIFY(h.button(QStringLiteral("XPButton4"))->isEnabled());
    QVERIFY(h.window()->isEnabled());
    QCOMPARE(h.edit(QStringLiteral("Text0"))->text(), QStringLiteral("无关键字"));
    QCOMPARE(h.window()->windowTitle(), QStringLiteral("岫澜收藏品管理系统 1.0.0"));
    QCOMPARE(h.window()->size(), QSize(800, 586));

    const QString db = h.defaultDataPath();
    QCOMPARE(TestDatabase::scalar(db, QStringLiteral("SELECT COUNT(*) FROM dw")).toInt(), 1);
    QCOMPARE(
        TestDatabase::scalar(db, QStringLiteral("SELECT dw0 || dw9 || dw15 FROM dw")).toString(),
        QString());
    QVERIFY(QFileInfo(db + QStringLiteral(".pics/202612")).isDir());

    h.closeWindow();
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(TestDatabase::scalar(db, QStringLiteral("SELECT COUNT(*) FROM dw")).toInt(), 1);
}

void TestStartup::startShowsLastAddedItem()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    const qint64 a = h.addCategory(QStringLiteral("钱币"));
    const qint64 b = h.addCategory(QStringLiteral("古钱"), a);
    h.addItem(QStringLiteral("开元通宝"), 3, a, b);
    h.addItem(QStringLiteral("乾隆通宝"), 2, a);
    const qint64 last = h.addItem(QStringLiteral("宣统元宝"), 1, a, b);
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(h.edit(QStringLiteral("Text1"))->text(), QString::number(last));
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("宣统元宝"));
    QCOMPARE(h.edit(QStringLiteral("Text14"))->text(), QStringLiteral("钱币"));
    QCOMPARE(h.edit(QStringLiteral("Text15"))->text(), QStringLiteral("古钱"));
    QCOMPARE(h.edit(QStringLiteral("Text16"))->text(), QString());
    QCOMPARE(h.edit(QStringLiteral("Text12"))->text(), QStringLiteral("2026/1/1 10:00:00"));
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("3"));
    QCOMPARE(h.label(QStringLiteral("Label10"))->text(), QStringLiteral("3"));
    QCOMPARE(h.combo(QStringLiteral("Combo1"))->count(), 2);
    QVERIFY(h.button(QStringLiteral("XPButton1"))->isEnabled());
    QVERIFY(h.button(QStringLiteral("XPButton6"))->isEnabled());
    QVERIFY(!h.button(QStringLiteral("XPButton7"))->isEnabled());
}

void TestStartup::storedOrderBy_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("written");
    QTest::newRow("sl") << "sl" << 2 << "大件"
                        << "sl";
    QTest::newRow("ud") << "ud" << 1 << "新近修改"
                        << "ud";
    QTest::newRow("id") << "id" << 0 << "最后添加"
                        << "id";
    QTest::newRow("unknown") << "xyz" << 0 << "最后添加"
                             << "id";
}

void TestStartup::storedOrderBy()
{
    QFETCH(QString, stored);
    QFETCH(int, entry);
    QFETCH(QString, shown);
    QFETCH(QString, written);
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("大件"), 500, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"));
    h.addItem(QStringLiteral("新近修改"), 5, 0, 0, 0, QStringLiteral("2026-06-01 10:00:00"));
    h.addItem(QStringLiteral("最后添加"), 7, 0, 0, 0, QStringLiteral("2026-02-01 10:00:00"));
    h.settings().setValue(QStringLiteral("OrderBy"), stored);
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(h.combo(QStringLiteral("Combo5"))->currentIndex(), entry);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), shown);
    h.closeWindow();
    QCOMPARE(h.settings().value(QStringLiteral("OrderBy")), written);
}

void TestStartup::missingDatabaseWithoutBackupEnds()
{
    TestHarness h;
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::Yes);
    h.dialogs().expectMessage(NoBackup);
    h.dialogs().expectMessage(AskFind, dlg::Button::No);
    MainWindow* w = h.startWindow();
    VERIFY_BOXES(h);
    QVERIFY(w->startup() != nullptr);
    QVERIFY(!w->isVisible());
    QVERIFY(!QFileInfo::exists(h.defaultDataPath()));
    const auto boxes = h.dialogs().messages();
    QCOMPARE(boxes[0].icon, dlg::Icon::Critical);
    QCOMPARE(boxes[0].title, QStringLiteral("岫澜收藏品管理系统"));
    QCOMPARE(boxes[1].buttons, dlg::Buttons::YesNo);
    QCOMPARE(boxes[1].icon, dlg::Icon::Question);
    QCOMPARE(boxes[2].icon, dlg::Icon::Critical);
}

void TestStartup::restoreFromBackupMovesDamagedFileAside()
{
    TestHarness h;
    const QString db = h.defaultDataPath();
    const QString bak = db + QStringLiteral(".bak");
    QVERIFY(TestDatabase::create(bak));
    h.addItem(QStringLiteral("备份里的藏品"), 1, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"),
              bak);
    const QByteArray damaged("this is not a database, just some words that got here");
    QVERIFY(writeBytes(db, damaged));

    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::Yes);
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("备份里的藏品"));
    QVERIFY(!fileBytes(bak).isEmpty());
    QCOMPARE(fileBytes(db + QStringLiteral(".damaged-20261212102030")), damaged);
}

void TestStartup::storedOrderSurvivesRecovery()
{
    // The reload after a restore must read the stored order, not overwrite it.
    TestHarness h;
    const QString db = h.defaultDataPath();
    const QString bak = db + QStringLiteral(".bak");
    QVERIFY(TestDatabase::create(bak));
    h.addItem(QStringLiteral("数量多"), 900, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"), bak);
    h.addItem(QStringLiteral("数量少"), 2, 0, 0, 0, QStringLiteral("2026-01-02 10:00:00"), bak);
    QVERIFY(writeBytes(db, QByteArray("not a database")));
    h.settings().setValue(QStringLiteral("OrderBy"), QStringLiteral("sl"));
    h.settings().sync();

    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::Yes);
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(h.combo(QStringLiteral("Combo5"))->currentIndex(), 2);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("数量多"));
    h.closeWindow();
    QCOMPARE(h.settings().value(QStringLiteral("OrderBy")), QStringLiteral("sl"));
}

void TestStartup::restoreWhenDatabaseMissing()
{
    TestHarness h;
    const QString db = h.defaultDataPath();
    QVERIFY(TestDatabase::create(db + QStringLiteral(".bak")));
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::Yes);
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    VERIFY_BOXES(h);
    QVERIFY(h.window()->isVisible());
    QCOMPARE(fileBytes(db).size(), fileBytes(db + QStringLiteral(".bak")).size());
}

void TestStartup::cancelledOpenDialogAsksAgain()
{
    TestHarness h;
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::Yes);
    h.dialogs().expectOpen(QString()); // cancelled
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::No);
    h.startWindow();
    VERIFY_BOXES(h);
    const auto open = h.dialogs().boxes().at(3);
    QCOMPARE(open.title, QStringLiteral("查找藏品数据库"));
    QCOMPARE(open.request.filter, QStringLiteral("藏品数据库文件 (*.dat)|*.dat"));
    QCOMPARE(open.request.defaultExt, QStringLiteral("dat"));
    QVERIFY(open.request.initialFile.isEmpty());
    QVERIFY(!QFileInfo::exists(h.defaultDataPath()));
}

void TestStartup::chosenFileNotADatabase()
{
    TestHarness h;
    const QString other = h.path(QStringLiteral("notes.dat"));
    QVERIFY(writeBytes(other, QByteArray(4096, 'x')));
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::Yes);
    h.dialogs().expectOpen(other);
    // No message of its own: start-up tries the stored path again.
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::No);
    h.startWindow();
    VERIFY_BOXES(h);
    QVERIFY(!h.settings().contains(QStringLiteral("DataPathName")));
    QCOMPARE(fileBytes(other), QByteArray(4096, 'x'));
    QVERIFY(!QFileInfo::exists(h.defaultDataPath()));
}

void TestStartup::chosenDatabaseConnects()
{
    TestHarness h;
    const QString other = h.path(QStringLiteral("藏品 其它.dat"));
    QVERIFY(TestDatabase::create(other));
    h.addItem(QStringLiteral("别处的藏品"), 1, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"),
              other);
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::Yes);
    h.dialogs().expectOpen(other);
    h.dialogs().expectMessage(Connected);
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().last().icon, dlg::Icon::Information);
    QCOMPARE(h.settings().value(QStringLiteral("DataPathName")), other);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("别处的藏品"));
    QVERIFY(QFileInfo(other + QStringLiteral(".pics/202612")).isDir());
    QVERIFY(!QFileInfo::exists(h.defaultDataPath()));
}

void TestStartup::closingTwiceLeavesEqualBackup()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    const QString db = h.defaultDataPath();
    for (int round = 0; round < 2; ++round) {
        h.startWindow();
        h.closeWindow();
        VERIFY_BOXES(h);
    }
    QCOMPARE(fileBytes(db + QStringLiteral(".bak")), fileBytes(db));
    QVERIFY(!QFileInfo::exists(db + QStringLiteral(".bak.part")));
}

void TestStartup::damagedDatabaseAtExitKeepsBackup()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    for (int i = 0; i < 200; ++i)
        h.addItem(QStringLiteral("藏品%1").arg(i));
    const QString db = h.defaultDataPath();
    const QString bak = db + QStringLiteral(".bak");
    h.startWindow();
    h.closeWindow();
    const QByteArray goodBackup = fileBytes(bak);
    QVERIFY(!goodBackup.isEmpty());

    // The file is damaged while the program runs: its pages after the first
    // are overwritten, so it still opens but fails the check.
    h.startWindow();
    QByteArray bytes = fileBytes(db);
    QVERIFY(bytes.size() > 8192);
    for (qsizetype i = 4096; i < bytes.size(); ++i)
        bytes[i] = char(0x5a);
    QVERIFY(writeBytes(db, bytes));
    h.dialogs().expectMessagePrefix(QStringLiteral("系统自动备份数据库时出现错误："));
    h.closeWindow();
    VERIFY_BOXES(h);
    QCOMPARE(fileBytes(bak), goodBackup);

    // A file that is no database at all.
    h.dialogs().clear();
    QVERIFY(TestDatabase::create(db));
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    QVERIFY(writeBytes(db, QByteArray("garbage")));
    h.dialogs().expectMessagePrefix(QStringLiteral("系统自动备份数据库时出现错误："));
    h.closeWindow();
    VERIFY_BOXES(h);
    QCOMPARE(fileBytes(bak), goodBackup);
}

void TestStartup::windowPlacement_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("expected"); // "x,y" or "right,bottom"
    QTest::newRow("negative") << "-7500"
                              << "-7500"
                              << "0,0";
    QTest::newRow("beyond") << "1500000"
                            << "1500000"
                            << "right,bottom";
}

void TestStartup::windowPlacement()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, expected);
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.settings().setValue(QStringLiteral("frmMainX"), x);
    h.settings().setValue(QStringLiteral("frmMainY"), y);
    MainWindow* w = h.startWindow();
    const QSize screen = w->availableScreenSize();
    QPoint want;
    if (expected == QLatin1String("right,bottom"))
        want = QPoint(screen.width() - w->width(), screen.height() - w->height());
    else
        want = QPoint(expected.section(QLatin1Char(','), 0, 0).toInt(),
                      expected.section(QLatin1Char(','), 1, 1).toInt());
    QCOMPARE(w->pos(), want);
}

XIULAN_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
