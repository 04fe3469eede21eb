/*
 * Drives the main window against a collection uploaded to a test server. A second, independent
 * ServerCollection opened on the same server plays the other cataloguer, who renames items while
 * the window is browsing or editing. init needs a running server: it fills a local default
 * database, creates an empty local one and uploads the filled one. The uploaded items therefore
 * have the ids recorded in m_c. Each test points the harness at the server address, queues the
 * dialog answers it expects, and only then clicks the button that raises those dialogs. Server
 * state is read back over fresh connections, so the checks never go through the window's own copy.
 */
#include "EditFixture.h"
#include "ServerFixture.h"
#include "TestMain.h"
#include "TestServer.h"

#include "importing/ImportController.h"
#include "importing/ImportWindow.h"
#include "store/attachments/StorePaths.h"
#include "store/server/ServerCollection.h"
#include "store/server/ServerConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <QTest>

using namespace EditFixture;

// A cataloguer's path through the window on a collection on a server:
// another's change shows up by itself, a save that would overwrite another's
// change is refused with the choice to reload or save as a new item, and a
// role that may only read is told so.
class TestServerEdit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void othersChangesShowUp();
    void conflictingSave_data();
    void conflictingSave();
    void readerIsToldAtOnce();
    void addWithAFileThenDelete();
    void importThroughTheWindow();
    void stoppingTheFirstCopy();

private:
    // Saves a new name for id as another cataloguer would.
    void renameElsewhere(qint64 id, const QString& name);
    QString serverName(qint64 id);
    qint64 serverCount();

    // Created in init and released in cleanup, after the harness that may be connected to it.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<TestHarness> m_h;
    // Ids of the items fill created, such as stamp and coin, which keep those ids on the server
    // after the upload.
    Catalog m_c;
};

void TestServerEdit::init()
{
    XIULAN_NEED_SERVER();
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isReady());
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_c = fill(*m_h);
    QVERIFY(TestDatabase::create(m_h->appPath() + QStringLiteral("/Data/empty.dat")));
    // The server receives the filled default collection, so the ids in m_c address the same items
    // there.
    QVERIFY(ServerFixture::upload(*m_server, m_h->defaultDataPath()));
}

void TestServerEdit::cleanup()
{
    if (m_h)
        VERIFY_BOXES(*m_h);
    // The harness and its window are released before the server they may be connected to.
    m_h.reset();
    m_server.reset();
}

void TestServerEdit::renameElsewhere(qint64 id, const QString& name)
{
    ServerCollection other;
    StoreError error;
    QVERIFY(other.open(m_server->address(), {}, &error, false));
    Item item;
    // The version just loaded is passed to save, so this rename goes through as a normal save on
    // the server's current version.
    qint64 version = 0;
    QVERIFY(other.load(id, &item, &version, &error));
    item.name = name;
    QVERIFY(other.save(item, version, nullptr, &error));
}

// Reads id's name over its own connection; a failed open or load returns "(none)", so a missing
// item fails the comparison that uses it.
QString TestServerEdit::serverName(qint64 id)
{
    ServerCollection other;
    StoreError error;
    Item item;
    if (!other.open(m_server->address(), {}, &error, false) ||
        !other.load(id, &item, nullptr, &error))
        return QStringLiteral("(none)");
    return item.name;
}

// Counts only rows with del = 0, and returns -1 when the connection or the query fails.
qint64 TestServerEdit::serverCount()
{
    StoreError error;
    ServerRows rows;
    auto conn = ServerConnection::open(m_server->address(), {}, &error);
    if (!conn ||
        !conn->query(QStringLiteral("SELECT count(*) FROM cp WHERE del = 0"), {}, &rows, &error))
        return -1;
    return rows.int64(0, 0);
}

void TestServerEdit::othersChangesShowUp()
{
    TestHarness& h = *m_h;
    // Points the window at the server address instead of the local data file.
    h.setDataPathOverride(m_server->address().text());
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("猴票"));
    renameElsewhere(m_c.stamp, QStringLiteral("猴票（另一台电脑改）"));
    // The rename reaches the browsing window without any action in it, within one second.
    QTRY_COMPARE_WITH_TIMEOUT(h.edit(QStringLiteral("Text2"))->text(),
                              QStringLiteral("猴票（另一台电脑改）"), 1000);

    // While this cataloguer types, another's change to another item changes nothing typed.
    click(h, "XPButton5");
    QCOMPARE(h.window()->mode().kind(), EditMode::Modifying);
    h.edit(QStringLiteral("Text2"))->setText(QStringLiteral("正在输入"));
    renameElsewhere(m_c.coin, QStringLiteral("开元通宝（另改）"));
    // Half a second leaves time for the coin's rename to arrive; the typed text and the mode must
    // both be untouched.
    QTest::qWait(500);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("正在输入"));
    QCOMPARE(h.window()->mode().kind(), EditMode::Modifying);
}

void TestServerEdit::conflictingSave_data()
{
    QTest::addColumn<dlg::Button>("answer");
    QTest::addColumn<QString>("shown"); // Text2 afterwards
    QTest::addColumn<int>("mode");      // afterwards
    QTest::addColumn<qint64>("items");  // on the server afterwards
    // Yes reloads: the other's name shows and the server keeps 2 items. No saves the edit as a new
    // item, making 3. Cancel returns to the editor with the typed text kept and still 2 items.
    QTest::newRow("reload") << dlg::Button::Yes << "猴票（另改）" << int(EditMode::Browsing)
                            << qint64(2);
    QTest::newRow("save as a new item")
        << dlg::Button::No << "我的修改" << int(EditMode::Browsing) << qint64(3);
    QTest::newRow("back to the editor")
        << dlg::Button::Cancel << "我的修改" << int(EditMode::Modifying) << qint64(2);
}

void TestServerEdit::conflictingSave()
{
    QFETCH(dlg::Button, answer);
    QFETCH(QString, shown);
    QFETCH(int, mode);
    QFETCH(qint64, items);
    TestHarness& h = *m_h;
    h.setDataPathOverride(m_server->address().text());
    h.startWindow();
    // On a server the role decides: no local password is asked.
    click(h, "XPButton5");
    QCOMPARE(h.window()->mode().kind(), EditMode::Modifying);
    h.edit(QStringLiteral("Text2"))->setText(QStringLiteral("我的修改"));
    // The stamp is renamed on the server while this window is editing it, so the save below
    // conflicts.
    renameElsewhere(m_c.stamp, QStringLiteral("猴票（另改）"));

    // The answers are queued in the order the dialogs appear: first the save question, then the
    // conflict message answered with the row's choice.
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessagePrefix(
        QStringLiteral("另一位编目员在您修改期间已经修改并保存了这件藏品"), answer);
    // Only saving as a new item leads on to the added-item message.
    if (answer == dlg::Button::No)
        h.dialogs().expectMessage(AddDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    // The other's change always stands.
    QCOMPARE(serverName(m_c.stamp), QStringLiteral("猴票（另改）"));
    QCOMPARE(serverCount(), items);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), shown);
    QCOMPARE(int(h.window()->mode().kind()), mode);
    if (answer == dlg::Button::No)
        QCOMPARE(serverName(m_c.stamp + 1), QStringLiteral("我的修改"));
}

void TestServerEdit::readerIsToldAtOnce()
{
    // Creates the group role if it is missing; the exception handler makes reruns harmless on a
    // server that already has it, and the result is not checked.
    m_server->exec(QStringLiteral("DO $$ BEGIN CREATE ROLE xiulan_reader NOLOGIN; EXCEPTION WHEN "
                                  "duplicate_object OR unique_violation THEN NULL; END $$"));
    // Emptying the public schema removes what init uploaded, so the upload below starts from an
    // empty schema, with usage granted to every role.
    QVERIFY(m_server->exec(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public; "
                                          "GRANT USAGE ON SCHEMA public TO PUBLIC")));
    QVERIFY(ServerFixture::upload(*m_server, m_h->defaultDataPath()));
    // The login role's name is made unique per database from the last eight characters of the
    // database name.
    const QString reader = QStringLiteral("r_") + m_server->databaseName().right(8);
    QVERIFY(m_server->makeRole(reader, QStringLiteral("xiulan_reader")));
    TestHarness& h = *m_h;
    h.setDataPathOverride(m_server->address(reader).text());
    h.startWindow();
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("猴票"));
    const QString refused =
        QStringLiteral("您在服务器上的角色没有执行此操作的权限，请联系服务器管理员");
    // One refusal is queued for each of modify, add and import, in the order they are tried below.
    h.dialogs().expectMessagePrefix(refused);
    click(h, "XPButton5");
    h.dialogs().expectMessagePrefix(refused);
    click(h, "XPButton4");
    h.dialogs().expectMessagePrefix(refused);
    h.window()->importer()->action()->trigger();
    VERIFY_BOXES(h);
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
    // The refused import never opens its window, and the mode stays browsing.
    QVERIFY(!h.window()->importer()->window());
}

void TestServerEdit::addWithAFileThenDelete()
{
    TestHarness& h = *m_h;
    h.setDataPathOverride(m_server->address().text());
    h.startWindow();
    const QString source = h.path(QStringLiteral("sources/拓片.png"));
    // A 3000-byte file is attached to the new item through List1, and the new item takes the id
    // after the stamp's.
    writeFile(source, QByteArray(3000, 'p'));
    click(h, "XPButton4");
    choose(h, 2);
    h.edit(QStringLiteral("Text2"))->setText(QStringLiteral("拓片"));
    h.find<QListWidget>(QStringLiteral("List1"))->addItem(source);
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(AddDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);

    // On the server: the row, and the file under the name its list gives.
    ServerCollection other;
    StoreError error;
    QVERIFY(other.open(m_server->address(), {}, &error, false));
    const qint64 id = m_c.stamp + 1;
    Item added;
    QVERIFY(other.load(id, &added, nullptr, &error));
    QCOMPARE(added.name, QStringLiteral("拓片"));
    const QStringList names = added.attachments();
    QCOMPARE(names.size(), 1);
    ServerRows rows;
    // The server keeps one attachment row per name, whose size must equal the 3000 bytes written.
    QVERIFY(other.connection()->query(QStringLiteral("SELECT size FROM attachment WHERE name = $1"),
                                      {names.first()}, &rows, &error));
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.int64(0, 0), 3000);
    // The window's local copy of the server collection holds the same file.
    const QString inCopy =
        StorePaths::attachmentPath(h.window()->collection().path(), names.first());
    QCOMPARE(QFileInfo(inCopy).size(), 3000);

    // Deleted: the row and the file go on the server and in the copy.
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("拓片"));
    // Deleting asks three times before the done message, which carries the id.
    h.dialogs().expectMessagePrefix(QStringLiteral("您正在进行删除当前藏品数据的操作"),
                                    dlg::Button::Yes);
    h.dialogs().expectMessagePrefix(QStringLiteral("此项操作将彻底删除"), dlg::Button::Yes);
    h.dialogs().expectMessagePrefix(QStringLiteral("最后确认"), dlg::Button::Yes);
    h.dialogs().expectMessagePrefix(QStringLiteral("删除当前藏品数据[数据库ID:%1]完成！").arg(id));
    click(h, "XPButton6");
    VERIFY_BOXES(h);
    // load fails once the row is gone.
    QVERIFY(!other.load(id, &added, nullptr, &error));
    QVERIFY(other.connection()->query(QStringLiteral("SELECT 1 FROM attachment WHERE name = $1"),
                                      {names.first()}, &rows, &error));
    QCOMPARE(rows.count(), 0);
    QVERIFY(!QFileInfo::exists(inCopy));
}

void TestServerEdit::importThroughTheWindow()
{
    TestHarness& h = *m_h;
    h.setDataPathOverride(m_server->address().text());
    h.startWindow();
    const QString csv = h.path(QStringLiteral("sources/in.csv"));
    writeFile(csv, "藏品名称,编号\n导入的瓶,IMP-1\n导入的碗,IMP-2\n");
    // The counts before the import, on the server and in the window's results, are the baselines
    // for the two added rows.
    const qint64 before = serverCount();
    const qint64 shown = h.window()->results().count();
    // No local password on a server: the role decides.
    h.dialogs().expectOpen(csv);
    h.window()->importer()->action()->trigger();
    VERIFY_BOXES(h);
    ImportWindow* w = h.window()->importer()->window();
    QVERIFY(w);
    // Waits until the import window has finished checking the file before starting.
    QVERIFY(QTest::qWaitFor([w] { return w->isChecked(); }));
    w->findChild<QAbstractButton*>(QStringLiteral("ImportStart"))->click();
    QVERIFY(w->summary());
    QCOMPARE(w->summary()->status, ImportRun::Summary::Status::Done);
    // The two data rows under the header become two new items.
    QCOMPARE(serverCount(), before + 2);
    // The window's result follows at once, from its copy.
    QCOMPARE(h.window()->results().count(), shown + 2);
    w->findChild<QAbstractButton*>(QStringLiteral("ImportClose"))->click();
    QTRY_VERIFY(!h.window()->importer()->window());
}

void TestServerEdit::stoppingTheFirstCopy()
{
    TestHarness& h = *m_h;
    h.setDataPathOverride(m_server->address().text());
    h.setServerCopyBoxAfter(0);
    // The copy's box shows at once here; its stop is pressed as soon as it does.
    bool boxSeen = false;
    QTimer press;
    // Fires on every pass of the event loop until the copy box is visible, then records whether
    // its label is the copy message, clicks its first push button and stops.
    connect(&press, &QTimer::timeout, &press, [&h, &boxSeen, &press] {
        auto* box = h.find<QProgressDialog>(QStringLiteral("ServerCopyBox"));
        if (!box || !box->isVisible())
            return;
        boxSeen = box->labelText().startsWith(QStringLiteral("正在把服务器上的藏品复制到本机"));
        if (auto* stop = box->findChild<QPushButton*>())
            stop->click();
        press.stop();
    });
    press.start(0);
    // Stopped, the open failed: this time the local collection.
    h.dialogs().expectMessagePrefix(QStringLiteral("打开服务器上的藏品时出现错误："),
                                    dlg::Button::No);
    h.startWindow();
    VERIFY_BOXES(h);
    QVERIFY(boxSeen);
    QVERIFY(!h.window()->collection().server());
    QCOMPARE(h.window()->collection().path(), h.defaultDataPath());
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("猴票"));
    // No half-made copy is left behind.
    QCOMPARE(QDir(h.services().serverCopyFolder)
                 .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
                 .filter(QStringLiteral(".dat")),
             QStringList());
}

XIULAN_TEST_MAIN(TestServerEdit)
#include "tst_serveredit.moc"
