#pragma once

#include "FixedClock.h"
#include "NullShell.h"
#include "ScriptedDialogService.h"
#include "app/MainWindow.h"
#include "platform/Services.h"
#include "platform/Settings.h"

#include <memory>

// The real main window on a collection, as the benchmarks drive it: settings
// in a folder of their own, scripted dialogs, a fixed clock, no login.
class BenchWindow {
public:
    BenchWindow(const QString& folder, const QString& dataPath);

    ScriptedDialogService& dialogs() { return m_dialogs; }
    FixedClock& clock() { return m_clock; }
    MainWindow& window() { return *m_window; }
    // Runs the start-up; false when the program ended instead.
    bool start() { return m_window->start(); }
    // Logs in and opens the settings page, as its button does; the page and
    // its handlers are made then. False when the page is not shown.
    bool openSettingsPage();

private:
    Settings m_settings;
    ScriptedDialogService m_dialogs;
    NullShell m_shell;
    FixedClock m_clock;
    Services m_services;
    std::unique_ptr<MainWindow> m_window;
};
