#pragma once

#include "common/Messages.h"
#include "common/SettingsUi.h"
#include "store/DatabaseLock.h"

#include <QObject>

class AdminController;
class ItemViewController;
class MainWindow;
class SearchController;
struct MainState;
struct Services;

// Start-up, recovery, FormReLoad and shutdown of the main window.
class StartupController : public QObject {
    Q_OBJECT
public:
    // The start-up sequence drives the handlers it fills and shows.
    struct Handlers {
        SearchController* search = nullptr;
        ItemViewController* itemView = nullptr;
        AdminController* admin = nullptr;
    };

    StartupController(Services& services, MainState& state, MainWindow* window,
                      const SettingsUi& settings, const Handlers& handlers, QObject* parent);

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
    LoadResult recover(const QString& error, bool offerRestore);
    LoadResult databaseInUse(const QString& reason = QString());
    bool restoreFromBackup(QString* error);
    void releaseAll(bool storeWindow);
    void storeWindowSettings();
    void runLoop();

    Services& m_services;
    MainState& m_state;
    MainWindow* m_window;
    SettingsUi m_settings;
    Handlers m_handlers;
    Messages m_messages;
    // The sort order is stored only once it has been read from the settings,
    // so a reload during recovery keeps the stored one.
    bool m_orderRead = false;
    // The open collection, held against a second copy of the program.
    DatabaseLock m_dbLock;
    bool m_ended = false;
    bool m_shownOnce = false;
    bool m_unloaded = false;
};
