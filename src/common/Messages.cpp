/*
 * Passes each message to the dialog service, using the program's title when the caller gives an
 * empty one.
 */
#include "common/Messages.h"

#include "common/AppInfo.h"
#include "platform/DialogService.h"

dlg::Button Messages::show(const QString& text, dlg::Icon icon, dlg::Buttons buttons,
                           dlg::Button defaultButton, const QString& title) const
{
    return m_dialogs->message(text, title.isEmpty() ? AppInfo::title() : title, icon, buttons,
                              defaultButton);
}
