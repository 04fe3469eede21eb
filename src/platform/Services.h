#pragma once

class DialogService;
class Settings;
class Shell;
class Clock;

#include <QString>

// The desktop services the main window works through. Not owned.
struct Services {
    DialogService* dialogs = nullptr;
    Settings* settings = nullptr;
    Shell* shell = nullptr;
    Clock* clock = nullptr;
    QString appPath; // the program folder
    QString winDir = QStringLiteral("/etc");
    // The folder under which Data/db.dat lives; empty: the program folder.
    QString dataHome;
    // Copied to dataHome's Data/db.dat when that is missing; empty: never.
    QString emptyCollection;
    // The collection to open instead of the stored one, this run only.
    QString dataPathOverride;
    // Where the working copies of collections on servers live; empty: the
    // user's cache folder.
    QString serverCopyFolder;
    // How long making a working copy runs before its progress box shows.
    int serverCopyBoxAfterMs = 500;
    // The manual; empty: help/index.html in the program folder.
    QString helpPath;
};
