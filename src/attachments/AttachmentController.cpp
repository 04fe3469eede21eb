/*
 * Drives the attachment panel. listPics parses an item's fj into list rows marked stored, and
 * every selection (from selectRow, previous, next or the user's click) reaches showPics. showPics
 * resolves the entry through AttachmentEntry::fullPath and shows either a scaled picture or the
 * file's icon. While EditMode is editing, add appends absolute paths marked pending, and remove
 * drops rows, deleting a stored file through the collection writer when an item is being modified.
 * m_selecting mutes the list's currentRowChanged during changes made here, so each selection
 * previews exactly once.
 */
#include "attachments/AttachmentController.h"

#include "attachments/AttachmentEntry.h"
#include "attachments/AttachmentSource.h"
#include "attachments/AttachmentsLog.h"
#include "common/AccessGate.h"
#include "common/ClickLabel.h"
#include "common/EditMode.h"
#include "common/PreviewFit.h"
#include "common/PreviewImage.h"
#include "platform/DialogService.h"
#include "platform/FileIcons.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "store/collection/Collection.h"
#include "store/collection/CollectionWriter.h"
#include "store/model/AttachmentList.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QUrl>

namespace {

const QString EmptyName = QStringLiteral("显示附件时出现“文件名为空”的错误！");
const QString NotFound = QStringLiteral("显示附件时出现“找不到文件”的错误！");
const QString RemoveQuestion = QStringLiteral("您确定要从列表中删除选中的附件吗？");
const QString DeleteWarning = QStringLiteral("警告：此操作将同时从附件文件夹中彻底删除选中的附件，"
                                             "在“取消修改藏品数据”的情况下也无法恢复！\n"
                                             "您确定要彻底删除这个附件文件吗？");
const QString DeleteFailed = QStringLiteral("删除附件文件时出现错误：");

} // namespace

AttachmentController::AttachmentController(const Services& services, Collection& collection,
                                           const EditMode& mode, AccessGate& gate,
                                           const AttachmentPanelUi& panel,
                                           const CommandButtons& commands, QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_mode(mode), m_gate(gate),
      m_panel(panel), m_commands(commands), m_messages(services.dialogs)
{
    m_panel.previewImage->setToolTip(QStringLiteral("双击可打开附件文件"));
    // The preview is a QLabel, which has no click signal, so double-clicks on it are caught in
    // eventFilter.
    m_panel.previewImage->installEventFilter(this);
    // Add and remove are offered only while an item is added or modified.
    connect(&m_mode, &EditMode::changed, this, &AttachmentController::showEditIcons);
    // Rows the user picks arrive here; rows set by this class go through selectRow, which previews
    // them itself.
    connect(m_panel.attachmentList, &QListWidget::currentRowChanged, this,
            &AttachmentController::onCurrentRowChanged);
    connect(m_panel.addAttachmentLabel, &ClickLabel::clicked, this, &AttachmentController::add);
    connect(m_panel.removeAttachmentLabel, &ClickLabel::clicked, this,
            &AttachmentController::remove);
    // The stepping buttons may be absent from CommandButtons; a null one is simply left
    // unconnected.
    if (m_commands.previousAttachmentButton)
        connect(m_commands.previousAttachmentButton, &QAbstractButton::clicked, this,
                &AttachmentController::previous);
    if (m_commands.nextAttachmentButton)
        connect(m_commands.nextAttachmentButton, &QAbstractButton::clicked, this,
                &AttachmentController::next);
}

bool AttachmentController::editing() const
{
    return m_mode.isEditing();
}

bool AttachmentController::isPending(const QListWidgetItem* item)
{
    // A null item counts as not pending, so open() with nothing selected still resolves paths as
    // stored names.
    return item && item->data(AttachmentEntry::PendingRole).toBool();
}

QString AttachmentController::pathOf(const QString& name, bool pending) const
{
    const QString path = AttachmentEntry::fullPath(m_collection.path(), name, pending);
    // Empty both when fullPath refuses the entry and when nothing regular is there (a missing file
    // or a folder), so callers treat the two alike.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    return path;
}

void AttachmentController::showEditIcons()
{
    // Called on every mode change and from clear(), so a freshly listed item always shows the
    // right icons.
    m_panel.addAttachmentLabel->setVisible(editing());
    m_panel.removeAttachmentLabel->setVisible(editing());
}

void AttachmentController::clearPreview()
{
    m_panel.previewImage->hide();
    m_panel.previewImage->clear();
    m_panel.previewFrame->update();
}

void AttachmentController::clear()
{
    // Emptying the list can emit currentRowChanged; the flag keeps that from starting a preview.
    m_selecting = true;
    m_panel.attachmentList->clear();
    m_selecting = false;
    clearPreview();
    showEditIcons();
}

void AttachmentController::listPics(const QString& fj)
{
    clear();
    const AttachmentList list = AttachmentList::parse(fj);
    // Every parsed entry becomes a row marked stored; for example, three entries give rows 0 to 2,
    // and row 2 is then selected.
    for (const QString& entry : list.entries()) {
        auto* item = new QListWidgetItem(entry, m_panel.attachmentList);
        item->setData(AttachmentEntry::StoredRole, true);
    }
    // An empty fj leaves the list empty and the preview hidden.
    if (m_panel.attachmentList->count() > 0)
        selectRow(m_panel.attachmentList->count() - 1);
}

void AttachmentController::selectRow(int row)
{
    // The preview is shown explicitly, not from the signal, because setCurrentRow on the row that
    // is already current emits nothing and would leave the preview stale.
    m_selecting = true;
    m_panel.attachmentList->setCurrentRow(row);
    m_selecting = false;
    showCurrent();
}

void AttachmentController::onCurrentRowChanged(int row)
{
    // Row -1 arrives when the list empties; there is nothing to show then.
    if (!m_selecting && row >= 0)
        showCurrent();
}

void AttachmentController::showCurrent()
{
    const QListWidgetItem* item = m_panel.attachmentList->currentItem();
    if (item)
        showPics(item->text(), isPending(item));
}

void AttachmentController::showPics(const QString& name, bool pending)
{
    // Cleared first, so a failure below leaves an empty box rather than the previous attachment.
    clearPreview();
    if (name.isEmpty()) {
        m_messages.show(EmptyName, dlg::Icon::Critical);
        return;
    }
    const QString path = pathOf(name, pending);
    // Covers a missing file, a folder, and a stored name that fullPath would place outside the
    // attachment folder.
    if (path.isEmpty()) {
        m_messages.show(NotFound, dlg::Icon::Critical);
        return;
    }

    QLabel* preview = m_panel.previewImage;
    const QRect box = m_panel.previewFrame->contentsRect();
    // The ratio lets the picture be read at device pixels, so it stays sharp on high-density
    // screens.
    const qreal ratio = preview->devicePixelRatioF();
    // Reading the picture (or the file's icon) takes a while: what changed
    // before it (a search's count and item, this list) is painted first.
    paintPending();
    // A name that reads as a picture is tried as one first; if decoding fails, control falls
    // through to the icon.
    if (PreviewImage::isPictureName(path)) {
        const PreviewImage picture = PreviewImage::load(path, box, ratio);
        if (!picture.isNull()) {
            preview->setGeometry(picture.rect());
            preview->setPixmap(QPixmap::fromImage(picture.image()));
            preview->show();
            return;
        }
        // A picture that cannot be read shows its file's icon instead.
    }
    // The icon is centred in the box at IconSize (64) logical pixels a side.
    preview->setGeometry(PreviewFit::centred(QSize(IconSize, IconSize), box));
    preview->setPixmap(FileIcons::iconFor(path).pixmap(QSize(IconSize, IconSize), ratio));
    preview->show();
}

void AttachmentController::paintPending()
{
    QListWidget* list = m_panel.attachmentList;
    // The list lays its entries out later on its own; they are painted now.
    list->doItemsLayout();
    QCoreApplication::sendPostedEvents(list->window(), QEvent::UpdateRequest);
}

void AttachmentController::open()
{
    // Nothing happens unless the access gate lets the user through.
    if (!m_gate.pass())
        return;
    const QListWidgetItem* item = m_panel.attachmentList->currentItem();
    const QString name = item ? item->text() : QString();
    // The preview is refreshed first; with an empty name this shows the empty-name message and
    // stops here.
    showPics(name, isPending(item));
    if (name.isEmpty())
        return;
    // Resolved again because showPics returns nothing; a missing file was already reported there.
    const QString path = pathOf(name, isPending(item));
    if (path.isEmpty())
        return;
    // A desktop that cannot open the file is only logged, not reported to the user.
    if (!m_services.shell->open(QUrl::fromLocalFile(path)))
        qCInfo(lcAttachments) << "the desktop did not open" << path;
}

void AttachmentController::add()
{
    // Does nothing outside an add or modify, whatever calls it.
    if (!editing())
        return;
    dlg::FileDialogRequest request;
    request.title = QStringLiteral("添加新的藏品附件文件");
    request.filter = QStringLiteral("藏品附件文件 (*.*)|*.*");
    const dlg::FileDialogResult chosen = m_services.dialogs->openFile(request);
    // A cancelled dialog or an empty path ends silently.
    if (!chosen.confirmed || chosen.path.isEmpty())
        return;
    if (const QString refusal = AttachmentSource::refusal(chosen.path); !refusal.isEmpty()) {
        m_messages.show(refusal, dlg::Icon::Exclamation);
        return;
    }
    const QFileInfo file(chosen.path);
    // A missing file or a folder, which refusal() passes, ends here without a message.
    if (!file.isFile())
        return;
    // The absolute path is the row's text; the pending role is what later lets fullPath accept it.
    auto* item = new QListWidgetItem(file.absoluteFilePath(), m_panel.attachmentList);
    item->setData(AttachmentEntry::PendingRole, true);
    selectRow(m_panel.attachmentList->count() - 1);
}

void AttachmentController::remove()
{
    if (!editing())
        return;
    QListWidget* list = m_panel.attachmentList;
    const int row = list->currentRow();
    // With no current row there is nothing to remove.
    if (list->count() == 0 || row < 0)
        return;
    const QListWidgetItem* item = list->item(row);
    const QString name = item->text();
    const bool pending = isPending(item);
    // The entry is previewed first so the user sees what the question is about.
    showCurrent();
    // No is the default; anything other than Yes, Cancel included, keeps the entry.
    if (m_messages.show(RemoveQuestion, dlg::Icon::Exclamation, dlg::Buttons::YesNoCancel,
                        dlg::Button::No) != dlg::Button::Yes)
        return;

    // A stored file of the item being modified is deleted at once, and its
    // name leaves the stored fj with it. A file not copied yet, a missing one
    // or one outside the attachment folder is never touched.
    const bool stored = !pending && m_mode.kind() == EditMode::Modifying && m_collection.isOpen();
    // For a pending entry, an add, a closed collection or a missing file, path stays empty, and
    // only the row leaves the list.
    const QString path = stored ? pathOf(name, false) : QString();
    if (!path.isEmpty()) {
        if (m_messages.show(DeleteWarning, dlg::Icon::Exclamation, dlg::Buttons::YesNoCancel,
                            dlg::Button::No) != dlg::Button::Yes)
            return;
        StoreError error;
        // On failure the row stays in the list and the error's description is shown.
        if (!m_collection.writer().removeAttachment(m_mode.editedId(), name, nullptr, &error)) {
            m_messages.show(DeleteFailed + error.description(), dlg::Icon::Critical);
            return;
        }
    }

    m_selecting = true;
    // takeItem hands the item to the caller, hence the delete; the flag mutes the row change this
    // causes.
    delete list->takeItem(row);
    m_selecting = false;
    clearPreview();
    if (list->count() > 0)
        selectRow(qMin(row, list->count() - 1));
}

void AttachmentController::previous()
{
    QListWidget* list = m_panel.attachmentList;
    if (list->count() == 0)
        return;
    const int row = list->currentRow();
    // Wraps at the top: with 4 rows, row 0 or no selection goes to row 3.
    selectRow(row <= 0 ? list->count() - 1 : row - 1);
}

void AttachmentController::next()
{
    QListWidget* list = m_panel.attachmentList;
    if (list->count() == 0)
        return;
    const int row = list->currentRow();
    // Wraps at the bottom: the last row or no selection goes to row 0.
    selectRow(row < 0 || row >= list->count() - 1 ? 0 : row + 1);
}

bool AttachmentController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel.previewImage && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        open();
        // The double-click is consumed so the label does not handle it as well.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
