/*
 * A temporary program folder for tests. The constructor creates app/Data under the temporary
 * directory, opens a settings file beside app, turns off the login at start and fixes the clock.
 * The data helpers write straight to the SQLite collection through TestDatabase, using
 * app/Data/db.dat unless given another path. services() hands a window raw pointers to the
 * harness's own dialogs, settings, shell and clock, so the harness must outlive any window built
 * from them. The widget lookups search the current window by object name and give null when there
 * is none.
 */
#include "TestHarness.h"

#include "TestDatabase.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

TestHarness::TestHarness()
{
    // mkpath creates app and app/Data in one call, so the default database path has its folder
    // before any test writes there.
    QDir().mkpath(appPath() + QStringLiteral("/Data"));
    // The settings file sits in the temporary directory's root, next to app rather than inside it.
    m_settings = std::make_unique<Settings>(path(QStringLiteral("settings.ini")));
    // Most tests start without the login at start; the administrator tests turn it on.
    m_settings->setValue(QStringLiteral("AdminLogin"), QStringLiteral("N"));
    m_clock.setFixed(QDateTime(QDate(2026, 12, 12), QTime(10, 20, 30)));
}

TestHarness::~TestHarness()
{
    // Dropping the window here, before any member is destroyed, keeps the dialogs, settings, shell
    // and clock it was given alive through its shutdown.
    m_window.reset();
}

bool TestHarness::createDefaultDatabase()
{
    return TestDatabase::create(defaultDataPath());
}

qint64 TestHarness::addCategory(const QString& name, qint64 fis1, qint64 fis2,
                                const QString& dataPath)
{
    const QString db = dataPath.isEmpty() ? defaultDataPath() : dataPath;
    TestDatabase::exec(db, QStringLiteral("INSERT INTO fl (fname, fis1, fis2) VALUES (?, ?, ?)"),
                       {name, fis1, fis2});
    // The new row's id is read back as the largest id in fl.
    const qint64 id =
        TestDatabase::scalar(db, QStringLiteral("SELECT MAX(id) FROM fl")).toLongLong();
    // pid can only be set once the insert has made the id, so a category added here ends with pid
    // equal to its own id.
    TestDatabase::exec(db, QStringLiteral("UPDATE fl SET pid=id WHERE id=?"), {id});
    return id;
}

qint64 TestHarness::addItem(const QString& name, qint64 sl, qint64 f1, qint64 f2, qint64 f3,
                            const QString& ud, const QString& dataPath)
{
    const QString db = dataPath.isEmpty() ? defaultDataPath() : dataPath;
    // ud is bound twice and fills both ad and ud, so an added item has the same value in both; fj
    // and del always get '|' and 0.
    TestDatabase::exec(db,
                       QStringLiteral("INSERT INTO cp (name, sl, f1, f2, f3, ad, ud, fj, del) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, '|', 0)"),
                       {name, sl, f1, f2, f3, ud, ud});
    return TestDatabase::scalar(db, QStringLiteral("SELECT MAX(id) FROM cp")).toLongLong();
}

bool TestHarness::setItemColumn(qint64 id, const QString& column, const QVariant& value)
{
    // Always writes the default database, unlike the adders. The column name goes into the
    // statement text because a bound value cannot stand for a column; only value and id are bound.
    return TestDatabase::exec(defaultDataPath(),
                              QStringLiteral("UPDATE cp SET %1=? WHERE id=?").arg(column),
                              {value, id});
}

// Built fresh on each call: the data path override and the box delay are copied now, so their
// setters must run before startWindow.
Services TestHarness::services()
{
    Services services;
    services.dialogs = &m_dialogs;
    services.settings = m_settings.get();
    services.shell = &m_shell;
    services.clock = &m_clock;
    services.appPath = appPath();
    services.dataPathOverride = m_dataPathOverride;
    services.serverCopyFolder = m_dir.filePath(QStringLiteral("servers"));
    services.serverCopyBoxAfterMs = m_serverCopyBoxAfterMs;
    return services;
}

MainWindow* TestHarness::startWindow()
{
    // The old window goes before the new one is built, so two windows never hold the same settings
    // and dialog script at once.
    m_window.reset();
    m_window = std::make_unique<MainWindow>(services());
    m_window->start();
    return m_window.get();
}

void TestHarness::closeWindow()
{
    if (m_window)
        m_window->close();
    m_window.reset();
    // Syncing after the window is gone writes what its shutdown changed to the settings file, so a
    // test can read it or start another window.
    m_settings->sync();
}

QLineEdit* TestHarness::edit(const QString& name) const
{
    return find<QLineEdit>(name);
}

QComboBox* TestHarness::combo(const QString& name) const
{
    return find<QComboBox>(name);
}

QAbstractButton* TestHarness::button(const QString& name) const
{
    return find<QAbstractButton>(name);
}

QLabel* TestHarness::label(const QString& name) const
{
    return find<QLabel>(name);
}

void TestHarness::typeText(QWidget* widget, const QString& text)
{
    // Each character is sent as its own click carrying text with Key_unknown, so characters that
    // have no key code still arrive as typed text.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
