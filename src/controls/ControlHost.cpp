/*
 * Keeps the host's run/design flag and its dialog service in file-level globals shared by every
 * caller; the flag starts true, so design messages stay silent until setUserMode(false) and
 * setDialogService are both called.
 */
#include "controls/ControlHost.h"

#include "platform/DialogService.h"

#include <QGuiApplication>

namespace {

bool g_userMode = true;
DialogService* g_dialogs = nullptr;

} // namespace

bool ControlHost::userMode()
{
    return g_userMode;
}

void ControlHost::setUserMode(bool running)
{
    g_userMode = running;
}

void ControlHost::setDialogService(DialogService* dialogs)
{
    g_dialogs = dialogs;
}

DialogService* ControlHost::dialogService()
{
    return g_dialogs;
}

void ControlHost::designMessage(const QString& text)
{
    if (g_userMode || !g_dialogs)
        return;
    g_dialogs->message(text, QGuiApplication::applicationDisplayName(), dlg::Icon::Information,
                       dlg::Buttons::Ok);
}
