#pragma once

#include "common/Messages.h"
#include "store/database/DatabaseLock.h"

#include <QObject>

#include <functional>

class Collection;
class EditMode;
class MainWindow;
struct Services;

// Start-up, recovery, FormReLoad and shutdown of the main window.
class StartupController : public QObject {
    Q_OBJECT
public:
    // The steps of the sequence that other parts of the window carry out.
    struct Steps {
        // The field and sort lists with the stored order, then the category lists.
        std::function<void(const QString& storedOrderBy)> fillSearchLists;
        // The sort order chosen now ("id", "ud" or "sl").
        std::function<QString()> orderBy;
        std::function<void()> resetView;
        std::function<void()> loginAtStart;
        std::function<void()> search;
        // The settings page shows the collection at dataPath, its dictionary
        // words cleared (a page not built yet takes it up when it is).
        std::function<void(const QString& dataPath)> settingsPageLoaded;
        // The settings page's dictionary words cleared.
        std::function<void()> clearDictionaryWords;
    };

    StartupController(Services& services, Collection& collection, EditMode& mode,
                      MainWindow* window, const Steps& steps, QObject* parent);

    // The start-up sequence, with recovery, until the window is loaded or
    // the user gives up. False when the program is to end.
    bool start();
    // Releases everything and runs the start-up sequence again.
    void formReLoad();
    // What formReLoad shows, on the collection that stays open: the page,
    // the search lists and the search again, without reopening the file or
    // reading what the collection keeps current itself (after an add).
    void refresh();
    // Window close (Form_QueryUnload and Form_Unload).
    void unload();
    // The close image: asks first.
    void requestClose();
    void minimise();
    // Opens the collection on a server at address (a postgresql:// text)
    // from now on; password as typed, kept in memory for this run only.
    void openShared(const QString& address, const QString& password);

    bool ended() const { return m_ended; }

Q_SIGNALS:
    void programEnded();

private:
    enum class LoadResult { Loaded, Reload, Retry, Quit };
    LoadResult formLoad();
    LoadResult recover(const QString& error, bool offerRestore);
    LoadResult databaseInUse(const QString& reason = QString());
    LoadResult openServer(const QString& address, const QString& defaultPath);
    LoadResult serverFailed(const QString& error, const QString& defaultPath);
    bool restoreFromBackup(QString* error);
    void releaseAll(bool storeWindow);
    void storeWindowSettings();
    void runLoop();

    Services& m_services;
    Collection& m_collection;
    EditMode& m_mode;
    MainWindow* m_window;
    Steps m_steps;
    Messages m_messages;
    // The sort order is stored only once it has been read from the settings,
    // so a reload during recovery keeps the stored one.
    bool m_orderRead = false;
    // The open collection, held against a second copy of the program.
    DatabaseLock m_dbLock;
    bool m_ended = false;
    QString m_serverPassword;
    bool m_shownOnce = false;
    bool m_unloaded = false;
};
