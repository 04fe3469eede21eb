/*
 * Builds a DatabasePanel on its own, from the harness services, a collection held by Owners and
 * the ui of a separate SettingsPage, and calls changeDatabase and backup directly without the main
 * window. The tests cover database files made by an older version, which are upgraded only after a
 * Yes and never written when damaged, and the loss of the open collection, after which the panel
 * emits leaveSettingsRequested once and the collection stays closed.
 */
#include "Owners.h"
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "app/DatabasePanel.h"
#include "app/SettingsPage.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// An unreadable file gives an empty array; used to snapshot a whole file before and after an
// action.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Start of the question the panel asks before upgrading an older file; matched as a prefix.
const QString UpgradeQuestion = QStringLiteral("这个藏品数据库是旧版本的程序建立的");

} // namespace

// The database panel built alone with the collection and the settings page:
// switching to another file and losing the open one.
class TestDatabasePanelAlone : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void olderCollectionIsUpgradedOnlyWhenAsked_data();
    void olderCollectionIsUpgradedOnlyWhenAsked();
    void damagedOlderCollectionIsNeverWritten();
    void originalThatCannotBeReopenedAfterAFailedSwitch();
    void originalLostDuringABackup();

private:
    std::unique_ptr<TestHarness> m_h;
    Services m_services;
    std::unique_ptr<Owners> m_owners;
    std::unique_ptr<SettingsPage> m_page;
    DatabasePanel* m_panel = nullptr;
};

void TestDatabasePanelAlone::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    // The services are copied from the harness, so the panel's dialogs are the scripted ones.
    m_services = m_h->services();
    m_owners = std::make_unique<Owners>();
    // The collection must be open on the default file before the panel is built on it.
    QVERIFY(m_owners->open(m_h->defaultDataPath()));
    m_page = std::make_unique<SettingsPage>();
    m_panel = new DatabasePanel(m_services, m_owners->collection, m_page->ui(), m_page.get(),
                                m_page.get());
}

void TestDatabasePanelAlone::cleanup()
{
    VERIFY_BOXES(*m_h);
    m_page.reset();
    m_owners.reset();
}

void TestDatabasePanelAlone::olderCollectionIsUpgradedOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestDatabasePanelAlone::olderCollectionIsUpgradedOnlyWhenAsked()
{
    // On No the file must stay byte-identical and no opened signal be sent; on Yes its
    // user_version must reach currentVersion and opened fire once.
    QFETCH(bool, agree);
    const QString older = m_h->path(QStringLiteral("older.dat"));
    QVERIFY(TestDatabase::createVersionZero(older));
    const QByteArray before = bytesOf(older);
    QSignalSpy opened(&m_owners->collection, &Collection::opened);
    m_h->dialogs().expectOpen(older);
    m_h->dialogs().expectMessagePrefix(UpgradeQuestion, agree ? dlg::Button::Yes : dlg::Button::No);
    if (agree)
        m_h->dialogs().expectMessage(QStringLiteral("更改数据库地址成功！"));
    m_panel->changeDatabase();
    VERIFY_BOXES(*m_h);
    if (agree) {
        QCOMPARE(m_owners->collection.path(), older);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(TestDatabase::scalar(older, QStringLiteral("PRAGMA user_version")).toInt(),
                 Database::currentVersion());
    } else {
        QCOMPARE(m_owners->collection.path(), m_h->defaultDataPath());
        QCOMPARE(opened.count(), 0);
        QCOMPARE(bytesOf(older), before);
    }
}

void TestDatabasePanelAlone::damagedOlderCollectionIsNeverWritten()
{
    const QString older = m_h->path(QStringLiteral("older.dat"));
    QVERIFY(TestDatabase::createVersionZero(older));
    // Same damage as the full-window test: one page in the middle overwritten after 400 long
    // items.
    for (int i = 0; i < 400; ++i)
        m_h->addItem(QString(200, QChar(u'藏')) + QString::number(i), 1, 1, 0, 0,
                     QStringLiteral("2026-01-01 10:00:00"), older);
    {
        QFile f(older);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 40 * 4096);
        f.seek(20 * 4096);
        f.write(QByteArray(4096, '\x55'));
    }
    const QByteArray before = bytesOf(older);
    // No upgrade question is scripted: damage must be found before asking, and the file stays
    // unchanged.
    m_h->dialogs().expectOpen(older);
    m_h->dialogs().expectMessagePrefix(QStringLiteral("连接新数据库时出现错误："));
    m_panel->changeDatabase();
    VERIFY_BOXES(*m_h);
    QCOMPARE(bytesOf(older), before);
    QCOMPARE(m_owners->collection.path(), m_h->defaultDataPath());
    QVERIFY(m_owners->collection.isOpen());
}

void TestDatabasePanelAlone::originalThatCannotBeReopenedAfterAFailedSwitch()
{
    // The open collection was lost (a backup could not reopen it) and its
    // file is gone now; another file is chosen that is no collection either.
    m_owners->collection.close();
    // The collection is closed and its file moved, so after the new file fails the original cannot
    // be reopened either, giving two error boxes in a row.
    QVERIFY(QFile::rename(m_h->defaultDataPath(), m_h->path(QStringLiteral("moved.dat"))));
    const QString junk = m_h->path(QStringLiteral("notes.dat"));
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    QSignalSpy leave(m_panel, &DatabasePanel::leaveSettingsRequested);
    m_h->dialogs().expectOpen(junk);
    m_h->dialogs().expectMessagePrefix(QStringLiteral("连接新数据库时出现错误："));
    m_h->dialogs().expectMessagePrefix(QStringLiteral("重新连接原数据库时出现错误："));
    m_panel->changeDatabase();
    VERIFY_BOXES(*m_h);
    // With no collection left the panel asks once to leave the settings page.
    QCOMPARE(leave.count(), 1);
    QVERIFY(!m_owners->collection.isOpen());
}

void TestDatabasePanelAlone::originalLostDuringABackup()
{
    QSignalSpy leave(m_panel, &DatabasePanel::leaveSettingsRequested);
    m_h->dialogs().expectMessagePrefix(QStringLiteral("如果数据库及其附件的容量较大"),
                                       dlg::Button::Yes);
    // While the save dialog is up the collection's file goes away.
    ScriptedDialogService::Expectation save;
    // The action moves the open file away while the save dialog is up, so reopening the original
    // after the copy fails.
    save.kind = ScriptedDialogService::Kind::Save;
    save.action = [this] {
        QVERIFY(QFile::rename(m_h->defaultDataPath(), m_h->path(QStringLiteral("moved.dat"))));
    };
    m_h->dialogs().expect(save);
    m_h->dialogs().expectMessagePrefix(QStringLiteral("连接原数据库时出现错误："));
    m_panel->backup();
    VERIFY_BOXES(*m_h);
    // Losing the original is a critical error, followed by a single leave request and a closed
    // collection.
    QCOMPARE(m_h->dialogs().messages().constLast().icon, dlg::Icon::Critical);
    QCOMPARE(leave.count(), 1);
    QVERIFY(!m_owners->collection.isOpen());
}

XIULAN_TEST_MAIN(TestDatabasePanelAlone)
#include "tst_databasepanel.moc"
