/*
 * Shows the program's modal boxes with Qt widgets, each parented to the service's owner. message
 * maps the dlg vocabulary to QMessageBox and maps the answer back, and input wraps QInputDialog.
 * Both file dialogs pass their request through FileDialogRules::effective. runFileDialog then
 * configures a QFileDialog from that request and turns its selection into a result through
 * FileDialogRules::result.
 */
#include "platform/QtDialogService.h"

#include "platform/FileDialogRules.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// None falls out of the switch and gives NoIcon.
QMessageBox::Icon toQt(dlg::Icon icon)
{
    switch (icon) {
    case dlg::Icon::Information:
        return QMessageBox::Information;
    case dlg::Icon::Exclamation:
        // Qt names the exclamation icon Warning.
        return QMessageBox::Warning;
    case dlg::Icon::Critical:
        return QMessageBox::Critical;
    case dlg::Icon::Question:
        return QMessageBox::Question;
    case dlg::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// message calls this only for a default button other than None.
QMessageBox::StandardButton toQt(dlg::Button button)
{
    switch (button) {
    case dlg::Button::Ok:
        return QMessageBox::Ok;
    case dlg::Button::Yes:
        return QMessageBox::Yes;
    case dlg::Button::No:
        return QMessageBox::No;
    case dlg::Button::Cancel:
        return QMessageBox::Cancel;
    case dlg::Button::None:
        break;
    }
    return QMessageBox::NoButton;
}

} // namespace

dlg::Button QtDialogService::message(const QString& text, const QString& title, dlg::Icon icon,
                                     dlg::Buttons buttons, dlg::Button defaultButton)
{
    // The box starts without buttons; the switch below adds the set that was asked for.
    QMessageBox box(toQt(icon), title, text, QMessageBox::NoButton, owner());
    switch (buttons) {
    case dlg::Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case dlg::Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case dlg::Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Without a default button given, Qt's own choice of default stands.
    if (defaultButton != dlg::Button::None)
        box.setDefaultButton(toQt(defaultButton));
    // exec returns the StandardButton that was pressed, and the switch maps it back to the dlg
    // vocabulary.
    const int answer = box.exec();
    switch (answer) {
    case QMessageBox::Yes:
        return dlg::Button::Yes;
    case QMessageBox::No:
        return dlg::Button::No;
    case QMessageBox::Cancel:
        return dlg::Button::Cancel;
    case QMessageBox::Ok:
        return dlg::Button::Ok;
    default:
        break;
    }
    // Closed with Esc or the window's close: the escape button of the set.
    return buttons == dlg::Buttons::Ok      ? dlg::Button::Ok
           : buttons == dlg::Buttons::YesNo ? dlg::Button::No
                                            : dlg::Button::Cancel;
}

QString QtDialogService::input(const QString& prompt, const QString& title,
                               const QString& defaultText, bool secret)
{
    // getText leaves ok false when cancelled, so a cancelled box returns a null string even if
    // text was typed.
    bool ok = false;
    const QString text = QInputDialog::getText(
        owner(), title, prompt, secret ? QLineEdit::Password : QLineEdit::Normal, defaultText, &ok);
    return ok ? text : QString();
}

dlg::FileDialogResult QtDialogService::openFile(const dlg::FileDialogRequest& request)
{
    // Through effective, an open dialog never asks about overwriting.
    return runFileDialog(FileDialogRules::effective(request, false), false);
}

dlg::FileDialogResult QtDialogService::saveFile(const dlg::FileDialogRequest& request)
{
    return runFileDialog(FileDialogRules::effective(request, true), true);
}

dlg::FileDialogResult QtDialogService::runFileDialog(const dlg::FileDialogRequest& request,
                                                     bool save)
{
    QFileDialog dialog(owner(), request.title, request.initialDir);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving allows any name. Opening allows several existing files with multiSelect, one existing
    // file with fileMustExist, and any name otherwise.
    if (save)
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (request.multiSelect)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
    const QStringList filters = FileDialogRules::qtFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex counts from 1 and is clamped: 0 selects the first filter, and 9 with three
        // filters selects the third.
        const int index = qBound(1, request.filterIndex, int(filters.size())) - 1;
        dialog.selectNameFilter(filters.at(index));
    }
    // Qt adds the suffix in its dialog; result adds it again only to a name that still has none.
    if (!request.defaultExt.isEmpty())
        dialog.setDefaultSuffix(request.defaultExt);
    // setOptions replaces all options, so only DontConfirmOverwrite can be set here, and only for
    // a save without an overwrite prompt.
    QFileDialog::Options options;
    if (save && !request.overwritePrompt)
        options |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(options);
    if (!request.initialFile.isEmpty())
        dialog.selectFile(request.initialFile);
    // The result carries one path: the first of the selected files.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return FileDialogRules::result(dialog.selectedFiles().constFirst(), request.defaultExt);
}
