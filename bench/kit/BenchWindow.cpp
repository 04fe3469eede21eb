/*
 * Builds the real main window on a settings file in the given folder, with dataPath set, start-up
 * login off, and the scripted dialogs, null shell and fixed clock as its services.
 */
#include "BenchWindow.h"

#include "admin/AdminController.h"
#include "app/PageController.h"

BenchWindow::BenchWindow(const QString& folder, const QString& dataPath)
    : m_settings(folder + QStringLiteral("/settings.ini"))
{
    m_settings.setValue(QStringLiteral("DataPathName"), dataPath);
    m_settings.setValue(QStringLiteral("AdminLogin"), QStringLiteral("N"));
    m_services.dialogs = &m_dialogs;
    m_services.settings = &m_settings;
    m_services.shell = &m_shell;
    m_services.clock = &m_clock;
    m_services.appPath = folder;
    m_window = std::make_unique<MainWindow>(m_services);
}

bool BenchWindow::openSettingsPage()
{
    // The default password is queued as the next input answer before the switch asks for a login.
    m_dialogs.expectInput(m_window->admin()->defaultPassword());
    m_window->pages()->switchPage();
    return m_window->pages()->settingsPageShown();
}
