#pragma once

#include <QString>

// Where the program finds its own files and where the collection lives.
//
// Run from its program folder (build/bin), everything stays there: the
// collection is Data/db.dat beside the program. Installed (the read-only
// files in <prefix>/share/xiulan beside <prefix>/bin), or wherever the
// program folder cannot be written, the collection lives in the user's data
// folder and starts as a copy of the empty collection.
struct AppPaths {
    QString programFolder; // AppPath
    QString sharedFolder;  // read-only files: Data/db.dat (empty collection), help/
    QString dataHome;      // the folder under which Data/db.dat lives
    bool installed = false;

    // The paths for the running program.
    static AppPaths locate(const QString& programFolder);
    // The same decision with its inputs given.
    static AppPaths locate(const QString& programFolder, bool programFolderWritable,
                           const QString& userDataFolder);
    // $XDG_DATA_HOME/岫澜收藏品管理系统, by default under ~/.local/share.
    static QString userDataFolder();

    // A folder as the program writes paths under it: without a trailing "/",
    // and the root as the empty text, so paths formed under it have one "/".
    static QString withoutTrailingSlash(QString path);

    QString defaultDataPath() const { return dataHome + QStringLiteral("/Data/db.dat"); }
    QString helpFile() const { return sharedFolder + QStringLiteral("/help/index.html"); }
    // The collection a data folder of the user's own starts from; empty when
    // the collection lives in the program folder.
    QString emptyCollection() const;
    // An empty collection to make a new file from (a collection brought down
    // from a server): the empty collection, or the build's Data/empty.dat
    // where the collection lives in the program folder.
    QString newCollectionTemplate() const;

    // $XDG_CACHE_HOME/岫澜收藏品管理系统/servers: the working copies of
    // collections on servers (the server holds the collection; a copy can
    // always be made again).
    static QString serverCopyFolder();
    // The working copy of the collection at address in folder, which is
    // made private to the user when missing.
    static QString serverCopyPath(const QString& folder, const QString& address);

    // Copies the empty collection to target when no file is there. An
    // existing file is never replaced and nothing is made from nothing: a
    // missing source leaves the target missing. True when target exists.
    static bool provideCollection(const QString& emptyCollection, const QString& target,
                                  QString* error = nullptr);
};
