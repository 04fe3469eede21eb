/*
 * Tests where the program finds and keeps its collection database when installed under a prefix,
 * and when run from its own folder. Each test builds a TestHarness. Installed sets up a read-only
 * bin folder and a shared folder holding an empty collection and a manual, and points
 * XDG_DATA_HOME at a fresh folder. Installed::start repeats the start-up wiring: it asks
 * AppPaths::locate for the paths, fills Services from them and from the harness fakes, then starts
 * a MainWindow. Expected dialogs are queued on the harness before a start, and VERIFY_BOXES checks
 * them after it.
 */
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "platform/AppPaths.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

namespace {

const QString NotFound = QStringLiteral("没有找到符合要求的藏品记录！");
const QString ConnectError = QStringLiteral("连接数据库时出现错误：");
const QString AskRestore = QStringLiteral("您要从系统默认的备份数据库恢复数据吗？");
const QString AskFind = QStringLiteral("您要重新查找数据库吗？");
const QString FolderName = QStringLiteral("岫澜收藏品管理系统");

// Returns the whole file, or an empty array when the file cannot be opened, so a missing file
// compares equal to an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Row count of table cp, read through TestDatabase::scalar; the tests use it as the number of
// items in the collection.
qint64 itemCount(const QString& db)
{
    return TestDatabase::scalar(db, QStringLiteral("SELECT COUNT(*) FROM cp")).toLongLong();
}

// An installed program: <prefix>/bin read-only, the empty collection and the
// manual in <prefix>/share/xiulan, and an empty XDG_DATA_HOME.
class Installed {
public:
    // Builds the layout under the harness folder. With withEmptyCollection false no shared db.dat
    // exists, which nothingIsMadeFromNothing relies on. XDG_DATA_HOME is changed here, before any
    // window starts, so AppPaths sees the test data home. bin loses its write bits last, after
    // everything under the prefix exists, so any attempt to write beside the program would fail.
    explicit Installed(TestHarness& h, bool withEmptyCollection = true) : m_h(h)
    {
        QDir().mkpath(bin());
        QDir().mkpath(share() + QStringLiteral("/Data"));
        QDir().mkpath(share() + QStringLiteral("/help"));
        QDir().mkpath(dataHomeRoot());
        if (withEmptyCollection)
            TestDatabase::create(share() + QStringLiteral("/Data/db.dat"));
        QFile manual(share() + QStringLiteral("/help/index.html"));
        if (manual.open(QIODevice::WriteOnly))
            manual.write("<html></html>");
        // Saved so the destructor can put it back; a null array means the variable was unset.
        m_oldXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHomeRoot()));
        QFile::setPermissions(bin(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                         QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    // The window is destroyed first, while the environment is still the test's. The owner write
    // bit removed by the constructor is given back, and XDG_DATA_HOME is restored, or unset again
    // if it was unset.
    ~Installed()
    {
        m_window.reset();
        QFile::setPermissions(bin(), QFile::permissions(bin()) | QFileDevice::WriteOwner);
        if (m_oldXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_oldXdg);
    }

    QString bin() const { return m_h.path(QStringLiteral("usr/bin")); }
    QString share() const { return m_h.path(QStringLiteral("usr/share/xiulan")); }
    QString emptyCollection() const { return share() + QStringLiteral("/Data/db.dat"); }
    QString dataHomeRoot() const { return m_h.path(QStringLiteral("xdg-data")); }
    // The path where the tests expect the user's copy: <data home>/<FolderName>/Data/db.dat.
    QString userDb() const
    {
        return dataHomeRoot() + QLatin1Char('/') + FolderName + QStringLiteral("/Data/db.dat");
    }

    // Starts the window the way main() does, with what AppPaths finds.
    MainWindow* start(const QString& dataPathOverride = QString())
    {
        // Any earlier window is destroyed before the new one is built, so only one window at a
        // time uses the harness fakes.
        m_window.reset();
        // Located from bin, which sits under a prefix that has share/xiulan. As the tests below
        // check, this gives the installed layout: the data home under XDG_DATA_HOME and the shared
        // empty collection.
        const AppPaths paths = AppPaths::locate(bin());
        Services services;
        services.dialogs = &m_h.dialogs();
        services.settings = &m_h.settings();
        services.shell = &m_h.shell();
        services.clock = &m_h.clock();
        services.appPath = paths.programFolder;
        services.dataHome = paths.dataHome;
        services.emptyCollection = paths.emptyCollection();
        services.helpPath = paths.helpFile();
        // An empty string means no override. A non-empty path is opened the way a collection named
        // on the command line is.
        services.dataPathOverride = dataPathOverride;
        m_window = std::make_unique<MainWindow>(services);
        m_window->start();
        return m_window.get();
    }
    // Closes through the window so its closing work runs; the tests then find a .bak beside the
    // collection. Settings are synced afterwards so values written on close can be read back.
    void close()
    {
        if (m_window)
            m_window->close();
        m_window.reset();
        m_h.settings().sync();
    }
    QString text(const char* name) const
    {
        auto* edit = m_window->findChild<QLineEdit*>(QLatin1String(name));
        return edit ? edit->text() : QStringLiteral("<none>");
    }

private:
    TestHarness& m_h;
    std::unique_ptr<MainWindow> m_window;
    QByteArray m_oldXdg;
};

} // namespace

class TestDataHome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstStartCopiesEmptyCollection();
    void secondStartOpensTheSameCollection();
    void existingCollectionIsNeverReplaced();
    void nothingIsMadeFromNothing();
    void programFolderRunKeepsDataBesideIt();
    void commandLineCollectionIsNotStored();
    void helpOpensTheInstalledManual();
};

// First start with no user collection: the shared empty one is copied to userDb and opened, and
// the NotFound box appears because there are no items. shared is read before the start, so the
// later comparisons show the shared file kept the same bytes.
void TestDataHome::firstStartCopiesEmptyCollection()
{
    TestHarness h;
    Installed inst(h);
    const QByteArray shared = fileBytes(inst.emptyCollection());
    h.dialogs().expectMessage(NotFound);
    MainWindow* w = inst.start();
    VERIFY_BOXES(h);
    QVERIFY(w->isVisible());
    QCOMPARE(w->collection().path(), inst.userDb());
    QVERIFY(w->collection().database());
    QCOMPARE(itemCount(inst.userDb()), 0);
    // The start-up added the dictionary row to the copy, not to the shared file.
    QCOMPARE(TestDatabase::scalar(inst.userDb(), QStringLiteral("SELECT COUNT(*) FROM dw")).toInt(),
             1);
    QCOMPARE(fileBytes(inst.emptyCollection()), shared);
    // The start-up also makes a pictures folder named after the copy plus .pics, and the copy must
    // be writable even though the shared original sits under the installed prefix.
    QVERIFY(QFileInfo(inst.userDb() + QStringLiteral(".pics/202612")).isDir());
    QVERIFY(QFileInfo(inst.userDb()).isWritable());
    // Nothing lands beside the program, and the default path is not stored.
    QVERIFY(!QFileInfo::exists(inst.bin() + QStringLiteral("/Data")));
    QVERIFY(!h.settings().contains(QStringLiteral("DataPathName")));

    inst.close();
    // Closing writes a .bak beside the user's copy, and the shared file is still unchanged
    // afterwards.
    QVERIFY(QFileInfo::exists(inst.userDb() + QStringLiteral(".bak")));
    QCOMPARE(fileBytes(inst.emptyCollection()), shared);
}

// The second start must open the copy made by the first one, not copy again. An item added to the
// copy between the starts shows in Text2, while the shared file still has no items.
void TestDataHome::secondStartOpensTheSameCollection()
{
    TestHarness h;
    Installed inst(h);
    h.dialogs().expectMessage(NotFound);
    inst.start();
    VERIFY_BOXES(h);
    inst.close();

    h.addItem(QStringLiteral("开元通宝"), 1, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"),
              inst.userDb());
    // Clears the boxes queued for the first start; with an item present, no NotFound box is
    // expected this time.
    h.dialogs().clear();
    MainWindow* w = inst.start();
    VERIFY_BOXES(h);
    QCOMPARE(w->collection().path(), inst.userDb());
    QCOMPARE(inst.text("Text2"), QStringLiteral("开元通宝"));
    QCOMPARE(itemCount(inst.emptyCollection()), 0);
}

// A user collection that exists before the first start is opened as it is. Text2 shows the second
// of the two added items, and both items are still there after close.
void TestDataHome::existingCollectionIsNeverReplaced()
{
    TestHarness h;
    Installed inst(h);
    QDir().mkpath(QFileInfo(inst.userDb()).absolutePath());
    QVERIFY(TestDatabase::create(inst.userDb()));
    h.addItem(QStringLiteral("乾隆通宝"), 2, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"),
              inst.userDb());
    h.addItem(QStringLiteral("宣统元宝"), 1, 0, 0, 0, QStringLiteral("2026-01-02 10:00:00"),
              inst.userDb());
    MainWindow* w = inst.start();
    VERIFY_BOXES(h);
    QCOMPARE(w->collection().path(), inst.userDb());
    QCOMPARE(inst.text("Text2"), QStringLiteral("宣统元宝"));
    inst.close();
    QCOMPARE(itemCount(inst.userDb()), 2);

    // Not even a damaged file there is replaced: it goes to the recovery.
    QFile damaged(inst.userDb());
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a collection");
    damaged.close();
    // Removes the .bak left by the earlier close, so that file plays no part in the recovery run
    // that follows.
    QFile::remove(inst.userDb() + QStringLiteral(".bak"));
    h.dialogs().clear();
    // Expected order: the connection error, then No to the restore offer and No to the offer to
    // look for another database. The start then gives up and leaves the damaged bytes as they
    // were.
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::No);
    inst.start();
    VERIFY_BOXES(h);
    QCOMPARE(fileBytes(inst.userDb()), QByteArray("not a collection"));
}

// Without a shared empty collection, the start gets the same error and recovery questions. With
// both refused, the window stays hidden and no user file is created.
void TestDataHome::nothingIsMadeFromNothing()
{
    TestHarness h;
    Installed inst(h, /*withEmptyCollection=*/false);
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::No);
    MainWindow* w = inst.start();
    VERIFY_BOXES(h);
    QVERIFY(!w->isVisible());
    QVERIFY(!QFileInfo::exists(inst.userDb()));
}

// Built by hand rather than through Installed, because this run uses the harness's own program
// folder. AppPaths then reports that folder as the data home, gives no empty collection, and looks
// for help beside the program.
void TestDataHome::programFolderRunKeepsDataBesideIt()
{
    // Run from its own folder (build/bin): the collection stays beside the
    // program and the user's data folder is not touched.
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    const QString xdg = h.path(QStringLiteral("xdg-data"));
    // XDG_DATA_HOME points at a folder that is never created; if it still does not exist at the
    // end, the start did not use it.
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg));
    const AppPaths paths = AppPaths::locate(h.appPath());
    QCOMPARE(paths.dataHome, h.appPath());
    QVERIFY(paths.emptyCollection().isEmpty());
    QCOMPARE(paths.helpFile(), h.appPath() + QStringLiteral("/help/index.html"));

    Services services;
    services.dialogs = &h.dialogs();
    services.settings = &h.settings();
    services.shell = &h.shell();
    services.clock = &h.clock();
    services.appPath = paths.programFolder;
    services.dataHome = paths.dataHome;
    services.emptyCollection = paths.emptyCollection();
    services.helpPath = paths.helpFile();
    h.dialogs().expectMessage(NotFound);
    {
        MainWindow w(services);
        w.start();
        VERIFY_BOXES(h);
        QCOMPARE(w.collection().path(), h.defaultDataPath());
    }
    QVERIFY(!QFileInfo::exists(xdg));
    if (oldXdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldXdg);
}

// A path passed to start acts as a command-line collection. It is opened instead of the stored
// DataPathName, the user folder stays empty, and the stored value is unchanged after close.
void TestDataHome::commandLineCollectionIsNotStored()
{
    TestHarness h;
    Installed inst(h);
    const QString stored = h.path(QStringLiteral("stored.dat"));
    QVERIFY(TestDatabase::create(stored));
    h.settings().setValue(QStringLiteral("DataPathName"), stored);
    const QString other = h.path(QStringLiteral("other.dat"));
    QVERIFY(TestDatabase::create(other));
    h.addItem(QStringLiteral("袁大头"), 1, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"), other);

    MainWindow* w = inst.start(other);
    VERIFY_BOXES(h);
    QCOMPARE(w->collection().path(), other);
    QCOMPARE(inst.text("Text2"), QStringLiteral("袁大头"));
    // The user's data folder is only filled when its collection is the one opened.
    QVERIFY(!QFileInfo::exists(inst.userDb()));
    inst.close();
    QCOMPARE(h.settings().value(QStringLiteral("DataPathName")), stored);
    QVERIFY(QFileInfo::exists(other + QStringLiteral(".bak")));

    // A collection chosen in the recovery of a command-line start is not stored either.
    const QString missing = h.path(QStringLiteral("missing.dat"));
    h.dialogs().clear();
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::Yes);
    h.dialogs().expectOpen(other);
    h.dialogs().expectMessage(QStringLiteral("数据库连接成功！"));
    w = inst.start(missing);
    VERIFY_BOXES(h);
    QCOMPARE(w->collection().path(), other);
    inst.close();
    QCOMPARE(h.settings().value(QStringLiteral("DataPathName")), stored);
}

// XPButton10 opens, through the fake shell and exactly once, the manual in the shared folder
// rather than one beside the program.
void TestDataHome::helpOpensTheInstalledManual()
{
    TestHarness h;
    Installed inst(h);
    h.dialogs().expectMessage(NotFound);
    MainWindow* w = inst.start();
    VERIFY_BOXES(h);
    auto* help = w->findChild<QAbstractButton*>(QStringLiteral("XPButton10"));
    QVERIFY(help);
    help->click();
    QCOMPARE(h.shell().opened().size(), 1);
    QCOMPARE(h.shell().opened().constFirst(),
             QUrl::fromLocalFile(inst.share() + QStringLiteral("/help/index.html")));
}

XIULAN_TEST_MAIN(TestDataHome)
#include "tst_datahome.moc"
