#pragma once

#include "platform/DialogTypes.h"

class DialogService;

// Message boxes with the program title unless another is given.
class Messages {
public:
    explicit Messages(DialogService* dialogs) : m_dialogs(dialogs) {}

    dlg::Button show(const QString& text, dlg::Icon icon, dlg::Buttons buttons = dlg::Buttons::Ok,
                     dlg::Button defaultButton = dlg::Button::None,
                     const QString& title = QString()) const;
    DialogService& dialogs() const { return *m_dialogs; }

private:
    DialogService* m_dialogs;
};
