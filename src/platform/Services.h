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
};
