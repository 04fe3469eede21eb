#include "Owners.h"
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"
#include "TestServer.h"

#include "sharing/ServerController.h"
#include "sharing/ServerForm.h"
#include "store/server/ServerCollection.h"
#include "store/server/ServerConnection.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The window "连接服务器" with its handler, on the run's test server: the
// open collection goes up and comes back as a new file, mistakes in the
// form and a refused target are told, the password is never remembered.
class TestServerWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void uploadAndDownload();
    void formMistakesAndRefusals();

private:
    void fill(const QString& database);

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<TestHarness> m_h;
    std::unique_ptr<Owners> m_owners;
    std::unique_ptr<Services> m_services;
    ServerForm* m_form = nullptr;
    ServerController* m_controller = nullptr;
};

void TestServerWindow::init()
{
    XIULAN_NEED_SERVER();
    // Never the keyring of the machine the tests run on.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isReady());
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    const qint64 category = m_h->addCategory(QStringLiteral("瓷器"));
    m_h->addItem(QStringLiteral("青花瓶"), 2, category);
    m_h->addItem(QStringLiteral("粉彩盘"), 1, category);
    m_owners = std::make_unique<Owners>();
    QVERIFY(m_owners->open(m_h->defaultDataPath()));
    m_services = std::make_unique<Services>(m_h->services());
    // The build's template for new files, in the test's program folder.
    QVERIFY(TestDatabase::create(m_h->appPath() + QStringLiteral("/Data/empty.dat")));
    m_services->emptyCollection.clear();
    m_form = new ServerForm;
    m_controller = new ServerController(*m_services, m_owners->collection, m_form, m_form);
}

void TestServerWindow::cleanup()
{
    if (m_h)
        QVERIFY2(m_h->dialogs().problems().isEmpty(), qPrintable(m_h->dialogs().problems()));
    delete m_form;
    m_form = nullptr;
    m_owners.reset();
    m_h.reset();
    m_server.reset();
}

void TestServerWindow::fill(const QString& database)
{
    const ServerAddress address = m_server->address();
    m_form->hostEdit()->setText(address.host());
    m_form->portEdit()->clear();
    m_form->databaseEdit()->setText(database);
    m_form->userEdit()->setText(address.user());
    m_form->passwordEdit()->setText(QStringLiteral("不保存"));
}

void TestServerWindow::uploadAndDownload()
{
    m_controller->open();
    QVERIFY(m_form->isVisible());
    fill(m_server->databaseName());
    // Each field is reached by its caption.
    QCOMPARE(m_form->hostEdit()->accessibleName(), QStringLiteral("服务器"));
    // No keyring in the test's session: the password is asked each time.
    QVERIFY(!m_form->rememberCheck()->isEnabled());

    QTest::mouseClick(m_form->testButton(), Qt::LeftButton);
    QVERIFY2(m_form->statusLabel()->text().contains(QStringLiteral("空的")),
             qPrintable(m_form->statusLabel()->text()));

    m_h->dialogs().expectMessagePrefix(QStringLiteral("把当前的藏品"), dlg::Button::Yes);
    m_h->dialogs().expectMessage(QStringLiteral("上传完成：2 件藏品、1 个分类、0 个附件。"));
    QTest::mouseClick(m_form->uploadButton(), Qt::LeftButton);
    ServerCollection on;
    StoreError error;
    QVERIFY2(on.open(m_server->address(), {}, &error, false), qPrintable(error.description()));
    ServerRows rows;
    QVERIFY(on.connection()->query(QStringLiteral("SELECT count(*) FROM cp WHERE del = 0"), {},
                                   &rows, &error));
    QCOMPARE(rows.int64(0, 0), 2);

    const QString target = m_h->path(QStringLiteral("下载.dat"));
    m_h->dialogs().expectSave(target);
    m_h->dialogs().expectMessagePrefix(QStringLiteral("已把服务器上的藏品保存为"));
    QTest::mouseClick(m_form->downloadButton(), Qt::LeftButton);
    QCOMPARE(TestDatabase::scalar(target, QStringLiteral("SELECT group_concat(name, ',') FROM cp "
                                                         "ORDER BY id"))
                 .toString(),
             QStringLiteral("青花瓶,粉彩盘"));
    // The address is remembered for next time; the password never.
    QCOMPARE(m_h->settings().value(QStringLiteral("Server/Database")), m_server->databaseName());
    QFile ini(m_h->settings().fileName());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(!QString::fromUtf8(ini.readAll()).contains(QStringLiteral("不保存")));
    m_controller->open();
    QVERIFY(m_form->passwordEdit()->text().isEmpty());
    QCOMPARE(m_form->databaseEdit()->text(), m_server->databaseName());

    // From now on the window works on the server's collection: the address
    // goes to the window as text it reads back the same, the password as typed.
    fill(m_server->databaseName());
    QSignalSpy asked(m_controller, &ServerController::openRequested);
    m_h->dialogs().expectMessagePrefix(QStringLiteral("程序将关闭当前的藏品"), dlg::Button::Yes);
    QTest::mouseClick(m_form->openButton(), Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    ServerAddress read;
    QVERIFY(ServerAddress::parse(asked.first().at(0).toString(), &read, &error));
    QCOMPARE(read.text(), m_server->address().text());
    QCOMPARE(read.host(), m_server->address().host());
    QCOMPARE(asked.first().at(1).toString(), QStringLiteral("不保存"));
    QVERIFY(!m_form->isVisible());
}

void TestServerWindow::formMistakesAndRefusals()
{
    m_controller->open();
    fill(QString());
    m_h->dialogs().expectMessage(QStringLiteral("请填写服务器和数据库的名称。"));
    QTest::mouseClick(m_form->uploadButton(), Qt::LeftButton);
    fill(m_server->databaseName());
    m_form->portEdit()->setText(QStringLiteral("70000"));
    m_h->dialogs().expectMessage(QStringLiteral("端口必须是 1 到 65535 之间的整数。"));
    QTest::mouseClick(m_form->testButton(), Qt::LeftButton);
    // No such database: told, nothing remembered.
    fill(QStringLiteral("no_such_database"));
    m_h->dialogs().expectMessagePrefix(
        QStringLiteral("连接服务器时出现错误：服务器上没有这个数据库"));
    QTest::mouseClick(m_form->testButton(), Qt::LeftButton);
    QVERIFY(m_h->settings().value(QStringLiteral("Server/Database")).isEmpty());
    // A second upload into a database that holds a collection is refused.
    fill(m_server->databaseName());
    m_h->dialogs().expectMessagePrefix(QStringLiteral("把当前的藏品"), dlg::Button::Yes);
    m_h->dialogs().expectMessagePrefix(QStringLiteral("上传完成"));
    QTest::mouseClick(m_form->uploadButton(), Qt::LeftButton);
    m_h->dialogs().expectMessagePrefix(QStringLiteral("把当前的藏品"), dlg::Button::Yes);
    m_h->dialogs().expectMessagePrefix(
        QStringLiteral("上传没有完成，服务器上的数据库保持原样：目标数据库中已经有藏品数据"));
    QTest::mouseClick(m_form->uploadButton(), Qt::LeftButton);
    // A download never replaces a file.
    m_h->dialogs().expectSave(m_h->defaultDataPath());
    m_h->dialogs().expectMessage(
        QStringLiteral("下载的藏品只能保存为新文件，不会覆盖已有的文件。"));
    QTest::mouseClick(m_form->downloadButton(), Qt::LeftButton);
}

XIULAN_TEST_MAIN(TestServerWindow)
#include "tst_serverwindow.moc"
