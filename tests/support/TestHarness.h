#pragma once

#include "FixedClock.h"
#include "RecordingShell.h"
#include "ScriptedDialogService.h"
#include "admin/LoginState.h"
#include "app/MainWindow.h"
#include "browse/SearchResults.h"
#include "common/EditMode.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "store/collection/Collection.h"

#include <QTemporaryDir>

#include <memory>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;

// A program folder in a temporary directory with its own settings file,
// scripted boxes, a recording shell and a fixed clock; makes main windows on it.
class TestHarness {
public:
    TestHarness();
    ~TestHarness();

    QString appPath() const { return m_dir.path() + QStringLiteral("/app"); }
    QString defaultDataPath() const { return appPath() + QStringLiteral("/Data/db.dat"); }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    ScriptedDialogService& dialogs() { return m_dialogs; }
    Settings& settings() { return *m_settings; }
    RecordingShell& shell() { return m_shell; }
    FixedClock& clock() { return m_clock; }

    // The empty database at the default path.
    bool createDefaultDatabase();
    // Adds a category; returns its id.
    qint64 addCategory(const QString& name, qint64 fis1 = 0, qint64 fis2 = 0,
                       const QString& dataPath = QString());
    // Adds an item; returns its id.
    qint64 addItem(const QString& name, qint64 sl = 1, qint64 f1 = 0, qint64 f2 = 0, qint64 f3 = 0,
                   const QString& ud = QStringLiteral("2026-01-01 10:00:00"),
                   const QString& dataPath = QString());
    bool setItemColumn(qint64 id, const QString& column, const QVariant& value);

    // The services a window or a handler built alone works through.
    Services services();

    // A new main window, started. The script must answer the start-up boxes.
    MainWindow* startWindow();
    // The collection named on the command line (--db) for the next start.
    void setDataPathOverride(const QString& path) { m_dataPathOverride = path; }
    // How long a working copy is made before its progress box shows.
    void setServerCopyBoxAfter(int ms) { m_serverCopyBoxAfterMs = ms; }
    MainWindow* window() { return m_window.get(); }
    // Closes the window (runs the shutdown) and drops it.
    void closeWindow();

    template <typename T> T* find(const QString& name) const
    {
        return m_window ? m_window->findChild<T*>(name) : nullptr;
    }
    QLineEdit* edit(const QString& name) const;
    QComboBox* combo(const QString& name) const;
    QAbstractButton* button(const QString& name) const;
    QLabel* label(const QString& name) const;

    // Types text into a line edit one character at a time (Chinese included).
    static void typeText(QWidget* widget, const QString& text);

private:
    QTemporaryDir m_dir;
    ScriptedDialogService m_dialogs;
    std::unique_ptr<Settings> m_settings;
    RecordingShell m_shell;
    FixedClock m_clock;
    QString m_dataPathOverride;
    int m_serverCopyBoxAfterMs = 500;
    std::unique_ptr<MainWindow> m_window;
};

// Every test of the real window checks the boxes against the script.
#define VERIFY_BOXES(harness)                                                                      \
    QVERIFY2((harness).dialogs().problems().isEmpty(), qPrintable((harness).dialogs().problems()))
