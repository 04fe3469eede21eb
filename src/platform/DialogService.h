#pragma once

#include "platform/DialogTypes.h"

class QWidget;

// Owns every modal box. The program uses QtDialogService; tests use
// ScriptedDialogService, which answers from a script.
class DialogService {
public:
    virtual ~DialogService() = default;

    virtual dlg::Button message(const QString& text, const QString& title, dlg::Icon icon,
                                dlg::Buttons buttons,
                                dlg::Button defaultButton = dlg::Button::None) = 0;
    // Returns the typed text; the empty text when cancelled. A secret box
    // (a password) masks what is typed.
    virtual QString input(const QString& prompt, const QString& title,
                          const QString& defaultText = QString(), bool secret = false) = 0;
    virtual dlg::FileDialogResult openFile(const dlg::FileDialogRequest& request) = 0;
    virtual dlg::FileDialogResult saveFile(const dlg::FileDialogRequest& request) = 0;

    void setOwner(QWidget* owner) { m_owner = owner; }
    QWidget* owner() const { return m_owner; }

private:
    QWidget* m_owner = nullptr;
};
