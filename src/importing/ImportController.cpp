/*
 * Puts the import command on the main window and carries it from trigger to an open import window.
 * The action's enabled state follows available(), recomputed whenever the edit mode changes or the
 * collection opens or closes. start() checks availability, write permission and the access gate,
 * asks for a file starting in the remembered folder, checks availability again, stores the chosen
 * folder and hands the path to open(). open() replaces any import window with a new window-modal
 * one that deletes itself on close, and passes its imported signal on only for runs that finished
 * as Done.
 */
#include "importing/ImportController.h"

#include "common/AccessGate.h"
#include "common/EditMode.h"
#include "importing/ImportWindow.h"
#include "platform/DialogService.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "store/collection/Collection.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

namespace {

// Settings key for the folder of the last chosen file; start() writes it and startFolder() reads
// it back.
const QString FolderKey = QStringLiteral("ImportFolder");

} // namespace

ImportController::ImportController(const Services& services, Collection& collection,
                                   AccessGate& gate, const EditMode& mode, QWidget* window,
                                   QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_gate(gate), m_mode(mode),
      m_window(window)
{
    m_action = new QAction(QStringLiteral("导入藏品…"), window);
    m_action->setObjectName(QStringLiteral("actionImport"));
    m_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    m_action->setShortcutContext(Qt::WindowShortcut);
    m_action->setShortcutVisibleInContextMenu(true);
    window->addAction(m_action);
    connect(m_action, &QAction::triggered, this, &ImportController::start);
    connect(&m_mode, &EditMode::changed, this, &ImportController::updateAction);
    connect(&m_collection, &Collection::opened, this, &ImportController::updateAction);
    connect(&m_collection, &Collection::closed, this, &ImportController::updateAction);
    // Sets the first enabled state, because none of the connected signals has fired yet.
    updateAction();
}

ImportWindow* ImportController::window() const
{
    return m_importWindow;
}

bool ImportController::available() const
{
    // Any other mode kind, or a closed collection, disables the action.
    return m_collection.isOpen() && (m_mode.isBrowsing() || m_mode.kind() == EditMode::Settings);
}

void ImportController::updateAction()
{
    m_action->setEnabled(available());
}

QString ImportController::startFolder() const
{
    const QString last = m_services.settings->value(FolderKey);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Each fallback is taken only if it names an existing directory, so a remembered folder that
    // has since been deleted is passed over for Documents, then home.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void ImportController::start()
{
    // A second trigger while the window is shown does nothing; m_importWindow is a QPointer, so it
    // turns null once the self-deleting window is destroyed.
    if (!available() || m_importWindow)
        return;
    // On a server the role decides; told before a file is chosen.
    if (!m_collection.canWrite()) {
        // The refusal uses the store's own not-allowed error text, so the user sees the same
        // wording as for a write the server rejects.
        m_services.dialogs->message(
            StoreError::server(StoreError::Kind::NotAllowed, QString()).description(),
            QStringLiteral("导入藏品"), dlg::Icon::Exclamation, dlg::Buttons::Ok);
        return;
    }
    if (!m_gate.pass())
        return;
    dlg::FileDialogRequest request;
    request.title = QStringLiteral("导入藏品");
    request.filter = QStringLiteral("表格文件 (*.csv *.txt *.tsv *.xlsx)|*.csv;*.txt;*.tsv;*.xlsx|"
                                    "所有文件 (*)|*");
    request.filterIndex = 1;
    request.initialDir = startFolder();
    request.fileMustExist = true;
    request.hideReadOnly = true;
    const dlg::FileDialogResult chosen = m_services.dialogs->openFile(request);
    if (!chosen.confirmed || chosen.path.isEmpty())
        return;
    // The gate or the dialog may have taken long; the window may have moved on.
    if (!available())
        return;
    // The folder is remembered only for a confirmed file that also passed the second availability
    // check.
    m_services.settings->setValue(FolderKey, QFileInfo(chosen.path).absolutePath());
    open(chosen.path);
}

void ImportController::open(const QString& path)
{
    if (!available())
        return;
    if (m_importWindow)
        m_importWindow->close();
    // Parented to the main window rather than to this controller.
    m_importWindow = new ImportWindow(m_services, m_collection, m_window);
    m_importWindow->setAttribute(Qt::WA_DeleteOnClose);
    m_importWindow->setWindowModality(Qt::WindowModal);
    connect(m_importWindow, &ImportWindow::imported, this,
            [this](const ImportRun::Summary& summary) {
                // Summaries with any other status are dropped here and never reach listeners of
                // imported.
                if (summary.status == ImportRun::Summary::Status::Done)
                    Q_EMIT imported(summary.categories);
            });
    // The file is loaded before the window is shown; open() returns without waiting for the window
    // to close.
    m_importWindow->load(path);
    m_importWindow->open();
}
