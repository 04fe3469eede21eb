#pragma once

#include "store/DatabaseLock.h"

#include <QObject>

struct MainContext;

// Start-up, recovery, FormReLoad and shutdown of the main window.
class StartupController : public QObject {
    Q_OBJECT
public:
    StartupController(MainContext& ctx, QObject* parent);

    // The start-up sequence, with recovery, until the window is loaded or
    // the user gives up. False when the program is to end.
    bool start();
    // Releases everything and runs the start-up sequence again.
    void formReLoad();
    // Window close (Form_QueryUnload and Form_Unload).
    void unload();
    // The close image: asks first.
    void requestClose();
    void minimise();

    bool ended() const { return m_ended; }

Q_SIGNALS:
    void programEnded();

private:
    enum class LoadResult { Loaded, Reload, Retry, Quit };
    LoadResult formLoad();
    LoadResult recover(const QString& error);
    LoadResult databaseInUse();
    bool restoreFromBackup(QString* error);
    void releaseAll(bool storeWindow);
    void storeWindowSettings();
    void runLoop();

    MainContext& m_ctx;
    // The open collection, held against a second copy of the program.
    DatabaseLock m_dbLock;
    bool m_ended = false;
    bool m_shownOnce = false;
    bool m_unloaded = false;
};
