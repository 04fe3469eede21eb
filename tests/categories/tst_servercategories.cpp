/*
 * Drives the category settings page of a window whose collection is on a test server, and checks
 * each change through m_other, a second connection to the same server. init builds a local
 * database with one item and the categories 钱币, 古钱 and 银元, uploads it, points the window at the
 * server and opens the settings page. m_other is opened last, so each test starts with both sides
 * holding the same tree. serverName rereads the categories before each lookup, so it reports what
 * the server now holds.
 */
#include "CategoryPage.h"
#include "ServerFixture.h"
#include "TestMain.h"
#include "TestServer.h"

#include "store/server/ServerCollection.h"

// The category tree on a collection on a server: edits go to the server,
// another cataloguer's edits show up in the tree, and a rename of a name
// someone else changed meanwhile is refused rather than overwriting it.
class TestServerCategories : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void editsReachTheServer();
    void othersEditsShowUp();
    void staleRenameIsRefused();

private:
    CategoryPage& p() { return *m_page; }
    QString serverName(qint64 id);

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<TestHarness> m_h;
    std::unique_ptr<CategoryPage> m_page;
    // Separate connection to the same server: it makes edits the window has not seen and reads
    // back the window's own edits.
    std::unique_ptr<ServerCollection> m_other;
    // Ids from addCategory in init; m_old and m_silver are children of m_coins.
    qint64 m_coins = 0;
    qint64 m_old = 0;
    qint64 m_silver = 0;
};

void TestServerCategories::init()
{
    XIULAN_NEED_SERVER();
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isReady());
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_h->addItem(QStringLiteral("藏品"));
    // The second argument of addCategory is the parent id, giving 钱币 with 古钱 and 银元 under it, the
    // order the names check below expects.
    m_coins = m_h->addCategory(QStringLiteral("钱币"));
    m_old = m_h->addCategory(QStringLiteral("古钱"), m_coins);
    m_silver = m_h->addCategory(QStringLiteral("银元"), m_coins);
    QVERIFY(TestDatabase::create(m_h->appPath() + QStringLiteral("/Data/empty.dat")));
    QVERIFY(ServerFixture::upload(*m_server, m_h->defaultDataPath()));
    // From here the window reads from the server address, not from the local file that was just
    // uploaded.
    m_h->setDataPathOverride(m_server->address().text());
    m_h->startWindow();
    // On a server no local password is asked for the settings page.
    m_h->button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(*m_h);
    m_page = std::make_unique<CategoryPage>(*m_h);
    QCOMPARE(p().names(), (QStringList{"钱币", "古钱", "银元"}));
    m_other = std::make_unique<ServerCollection>();
    StoreError error;
    // Opened after the window's connection, so both start from the uploaded state.
    QVERIFY(m_other->open(m_server->address(), {}, &error, false));
}

void TestServerCategories::cleanup()
{
    // Checked only when init got far enough to create the harness.
    if (m_h)
        VERIFY_BOXES(*m_h);
    // Torn down in reverse order of creation, the server last, so no connection outlives it.
    m_other.reset();
    m_page.reset();
    m_h.reset();
    m_server.reset();
}

QString TestServerCategories::serverName(qint64 id)
{
    StoreError error;
    // Read again on every call so the name reflects the server's current state; the read's error
    // is not checked here.
    m_other->readCategories(&error);
    return m_other->categoryNames().name(id);
}

void TestServerCategories::editsReachTheServer()
{
    // The first box is a confirmation answered Yes; the second reports the result and is matched
    // only by its prefix.
    m_h->dialogs().expectMessagePrefix(QStringLiteral("您确定要将分类名"), dlg::Button::Yes);
    m_h->dialogs().expectMessagePrefix(QStringLiteral("修改藏品分类名"));
    // Tree index 2 is 古钱 (1 is 钱币, 3 is 银元).
    p().editLabel(2, QStringLiteral("古钱币"));
    QCOMPARE(serverName(m_old), QStringLiteral("古钱币"));
    QCOMPARE(p().node(2)->text(0), QStringLiteral("古钱币"));

    // Moved down: the server holds the new order.
    p().click(2);
    m_h->dialogs().expectMessage(QStringLiteral("您确定要向下移动分类【古钱币】吗？"),
                                 dlg::Button::Yes);
    m_h->dialogs().expectMessage(QStringLiteral("向下移动分类【古钱币】排列顺序完成！"));
    p().button(QStringLiteral("XPButton17_1"))->click();
    VERIFY_BOXES(*m_h);
    QCOMPARE(p().names(), (QStringList{"钱币", "银元", "古钱币"}));
    // Children of m_coins are the rows whose fis1 is its id; their order in categories() is the
    // server's order, now 银元 before 古钱币.
    m_other->readCategories(nullptr);
    QList<qint64> order;
    for (const Category& c : m_other->categories())
        if (c.fis1 == m_coins)
            order.append(c.id);
    QCOMPARE(order, (QList<qint64>{m_silver, m_old}));
}

void TestServerCategories::othersEditsShowUp()
{
    qint64 id = 0;
    StoreError error;
    // Added with zeros for both numeric arguments, it shows up at the top level after the 钱币
    // subtree.
    QVERIFY(m_other->addCategory(QStringLiteral("瓷器"), 0, 0, &id, &error));
    // Polls for up to a second: the window picks up the other connection's addition with no action
    // taken here.
    QTRY_COMPARE_WITH_TIMEOUT(p().names(), (QStringList{"钱币", "古钱", "银元", "瓷器"}), 1000);
    QCOMPARE(m_h->window()->collection().categoryNames().name(id), QStringLiteral("瓷器"));
}

void TestServerCategories::staleRenameIsRefused()
{
    StoreError error;
    m_other->readCategories(&error);
    // Another cataloguer renames it; this window has not heard yet.
    QVERIFY(m_other->renameCategory(m_silver, m_other->categoryVersion(m_silver),
                                    QStringLiteral("银币"), &error));
    m_h->dialogs().expectMessagePrefix(QStringLiteral("您确定要将分类名"), dlg::Button::Yes);
    m_h->dialogs().expectMessagePrefix(QStringLiteral("修改藏品分类名称时出现错误："));
    // Index 3 is 银元; the edit is committed with Return, as a user would.
    QLineEdit* editor = p().startLabelEdit(3);
    QVERIFY(editor);
    editor->setText(QStringLiteral("大洋"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Waits until both expected boxes have been shown and answered.
    QTRY_COMPARE(m_h->dialogs().pending(), 0);
    QCoreApplication::processEvents();
    // Neither the server nor the tree takes 大洋; the tree shows the other connection's name
    // instead.
    QCOMPARE(serverName(m_silver), QStringLiteral("银币"));
    QCOMPARE(p().node(3)->text(0), QStringLiteral("银币"));
}

XIULAN_TEST_MAIN(TestServerCategories)
#include "tst_servercategories.moc"
