/*
 * Routes the shared context's message boxes through the dialog service, with the application title
 * filled in when none is given.
 */
#include "app/MainContext.h"

#include "app/AppInfo.h"
#include "platform/DialogService.h"

dlg::Button MainContext::message(const QString& text, dlg::Icon icon, dlg::Buttons buttons,
                                 dlg::Button defaultButton, const QString& title)
{
    return services.dialogs->message(text, title.isEmpty() ? AppInfo::title() : title, icon,
                                     buttons, defaultButton);
}
