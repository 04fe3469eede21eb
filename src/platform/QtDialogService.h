/*
 * Implements DialogService with Qt's standard boxes. Both file dialogs share runFileDialog, which
 * the save flag steers.
 */
#pragma once

#include "platform/DialogService.h"

// The program's boxes: QMessageBox, QInputDialog and QFileDialog.
class QtDialogService : public DialogService {
public:
    dlg::Button message(const QString& text, const QString& title, dlg::Icon icon,
                        dlg::Buttons buttons, dlg::Button defaultButton) override;
    QString input(const QString& prompt, const QString& title, const QString& defaultText,
                  bool secret = false) override;
    dlg::FileDialogResult openFile(const dlg::FileDialogRequest& request) override;
    dlg::FileDialogResult saveFile(const dlg::FileDialogRequest& request) override;

private:
    // Expects a request already passed through FileDialogRules::effective.
    dlg::FileDialogResult runFileDialog(const dlg::FileDialogRequest& request, bool save);
};
