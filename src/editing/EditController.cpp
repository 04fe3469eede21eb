/*
 * Drives the browse page's add, modify, cancel, save and delete buttons over the item panel and
 * the search bar. add and modify switch EditMode, withdraw the shown result and unlock the panel.
 * Choosing combo entries, re-reading an item and reloading the search happen only through signals,
 * so their receivers do that work. save checks the panel, builds an ItemSave from the typed
 * columns, chosen categories and attachment list, then loops on the collection writer while the
 * user settles conflicts with other cataloguers or programs. An event filter on the panel's boxes
 * handles F5, the tooltip and focus moves.
 */
#include "editing/EditController.h"

#include "common/AccessGate.h"
#include "common/AppInfo.h"
#include "common/AttachmentRoles.h"
#include "common/BusyGuard.h"
#include "common/ClickLabel.h"
#include "common/EditMode.h"
#include "common/FieldLook.h"
#include "common/ShownResult.h"
#include "editing/AttachmentCopyProgress.h"
#include "editing/QuantityCheck.h"
#include "platform/Clock.h"
#include "platform/Services.h"
#include "store/attachments/StorePaths.h"
#include "store/collection/Collection.h"
#include "store/collection/CollectionWriter.h"
#include "store/model/FieldTable.h"
#include "store/model/StoreError.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

// The text an unchosen category level shows; onCategoryTextChanged blanks it in the panel's
// category boxes.
const QString AllCategories = QStringLiteral("=所有分类=");
const QString NoKeyword = QStringLiteral("无关键字");
const QString CRLF = QStringLiteral("\r\n");
// Shown when the stored row changed after modify read its version: Yes re-reads the item, No saves
// the edit as a new item.
const QString ServerConflict =
    QStringLiteral("另一位编目员在您修改期间已经修改并保存了这件藏品，您的修改没有保存。\n\n"
                   "选择“是”重新读取这件藏品（放弃您的修改）；\n"
                   "选择“否”把您的修改另存为一件新藏品；\n"
                   "选择“取消”回到修改，暂不保存。");

// Shown when the row was deleted: here Yes saves the edit as a new item and No drops the edit, the
// reverse of ServerConflict.
const QString ServerDeleted =
    QStringLiteral("另一位编目员在您修改期间已经删除了这件藏品，您的修改没有保存。\n\n"
                   "选择“是”把您的修改另存为一件新藏品；\n"
                   "选择“否”放弃您的修改；\n"
                   "选择“取消”回到修改，暂不保存。");

// Shown when another program changed the item: Yes re-reads it, No tries again with overwrite set.
const QString ChangedMeanwhile =
    QStringLiteral("在您修改这件藏品期间，另一个程序已经修改并保存了它。\n\n"
                   "选择“是”放弃您的修改，显示另一个程序保存的内容；\n"
                   "选择“否”用您的修改覆盖另一个程序的修改；\n"
                   "选择“取消”回到修改，暂不保存。");

QColor editTitleColor()
{
    return QColor(255, 0, 0);
}

QColor white()
{
    return QColor(255, 255, 255);
}

// Characters as a user counts them: a character outside the basic plane is one.
qsizetype characters(const QString& text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Every code unit counts except a low surrogate right after a high one. So "a" plus one
        // character outside the basic plane (three units) counts 2, and an unpaired surrogate
        // counts as one.
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++n;
    }
    return n;
}

} // namespace

EditController::EditController(const Services& services, Collection& collection,
                               ShownResult& result, EditMode& mode, AccessGate& gate,
                               const BrowseUi& page, QLabel* title, QWidget* window,
                               QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_result(result),
      m_mode(mode), m_gate(gate), m_page(page), m_title(title), m_window(window),
      m_messages(services.dialogs)
{
    const CommandButtons& b = m_page.commands;
    connect(b.addButton, &QAbstractButton::clicked, this, &EditController::add);
    connect(b.modifyButton, &QAbstractButton::clicked, this, &EditController::modify);
    connect(b.cancelButton, &QAbstractButton::clicked, this, &EditController::cancel);
    connect(b.saveButton, &QAbstractButton::clicked, this, &EditController::save);
    connect(b.deleteButton, &QAbstractButton::clicked, this, &EditController::remove);

    const ItemPanelUi& f = m_page.item;
    connect(f.quantityEdit, &QLineEdit::textChanged, this, &EditController::onQuantityChanged);
    // Focusing a category box sends the user to its combo; the text hook blanks the all-categories
    // text.
    for (QLineEdit* box : {f.level1Edit, f.level2Edit, f.level3Edit}) {
        connect(box, &QLineEdit::textChanged, this, [this, box] { onCategoryTextChanged(box); });
        box->installEventFilter(this);
    }
    f.idEdit->installEventFilter(this);
    // Mouse tracking lets the filter see moves over the name box, which refresh its tooltip to the
    // full name.
    f.nameEdit->setMouseTracking(true);
    // F5 in a box with a dictionary opens its pick list.
    for (const Field& field : FieldTable::fields()) {
        if (QWidget* box = field.dictionary >= 0 ? f.box(field.column) : nullptr)
            box->installEventFilter(this);
    }

    QLabel* busy = m_page.attach.busyImage;
    // The busy image is loaded once, at the label's size, and only if the label has no pixmap yet.
    if (busy->pixmap().isNull())
        busy->setPixmap(QIcon(QStringLiteral(":/icons/busy.svg")).pixmap(busy->size()));
}

bool EditController::editing() const
{
    return m_mode.isEditing();
}

namespace {

// The category id of the chosen entry of a search list (0 for none).
qint64 chosenId(const QComboBox* combo)
{
    // Index 0 counts as no choice, whatever data it holds.
    return combo->currentIndex() > 0 ? combo->currentData().toLongLong() : 0;
}

} // namespace

int EditController::dictionaryField(const QObject* box) const
{
    // Finds the box by value in the panel's column map, then the field of that column. It returns
    // -1 for an object not in the map or a column without a field.
    if (!box)
        return -1;
    const QHash<QString, QWidget*>& boxes = m_page.item.boxes;
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it) {
        if (it.value() == box) {
            const Field* field = FieldTable::byColumn(it.key());
            return field ? field->dictionary : -1;
        }
    }
    return -1;
}

QString EditController::boxText(const QWidget* box)
{
    // Any other widget type reads as empty, so it counts 0 characters and saves an empty column.
    if (const auto* line = qobject_cast<const QLineEdit*>(box))
        return line->text();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(box))
        return text->toPlainText();
    return {};
}

// Locks, colours and buttons shared by adding and modifying.
void EditController::showEditPanel()
{
    const ItemPanelUi& f = m_page.item;
    // The id and the two date boxes stay locked in the field colour, while the typed boxes open on
    // white.
    FieldLook::lock(f.idEdit, true, AppInfo::fieldColor());
    for (QWidget* box : {static_cast<QWidget*>(f.nameEdit), static_cast<QWidget*>(f.numberEdit),
                         static_cast<QWidget*>(f.quantityEdit), static_cast<QWidget*>(f.statusEdit),
                         static_cast<QWidget*>(f.eraEdit), static_cast<QWidget*>(f.conditionEdit),
                         static_cast<QWidget*>(f.materialEdit), static_cast<QWidget*>(f.sizeEdit),
                         static_cast<QWidget*>(f.weightEdit), static_cast<QWidget*>(f.valueEdit),
                         static_cast<QWidget*>(f.descriptionEdit)})
        FieldLook::lock(box, false, white());
    FieldLook::lock(f.addedEdit, true, AppInfo::fieldColor());
    FieldLook::lock(f.updatedEdit, true, AppInfo::fieldColor());
    // The category boxes stay locked; they are set from the search bar's combos, and their focus
    // sends the user there.
    for (QLineEdit* box : {f.level1Edit, f.level2Edit, f.level3Edit})
        FieldLook::lock(box, true, white());

    const AttachmentPanelUi& a = m_page.attach;
    FieldLook::setBackground(a.previewFrame, white());
    FieldLook::setBackground(a.attachmentList, white());
    a.addAttachmentLabel->show();
    a.removeAttachmentLabel->show();
}

bool EditController::mayWrite()
{
    // With a closed collection, or one that allows writing, the gate decides. Otherwise the
    // not-allowed message shows and nothing starts.
    if (!m_collection.isOpen() || m_collection.canWrite())
        return m_gate.pass();
    m_messages.show(StoreError::server(StoreError::Kind::NotAllowed, QString()).description(),
                    dlg::Icon::Exclamation);
    return false;
}

void EditController::add()
{
    if (!mayWrite())
        return;
    const SearchBarUi& bar = m_page.search;
    const ItemPanelUi& f = m_page.item;
    // A count below 2 means the combo holds only entry 0, so no category exists yet and the user
    // is sent to settings.
    if (bar.level1Combo->count() < 2) {
        m_messages.show(QStringLiteral("目前藏品数据库还没有任何分类，请首先设置添加藏品分类。"),
                        dlg::Icon::Exclamation);
        Q_EMIT settingsPageRequested();
        return;
    }
    // Set first: the category lists echo into the panel only while editing.
    m_mode.set(EditMode::Adding);
    m_result.withdraw();
    m_title->setText(QStringLiteral("=== 添加新的藏品数据 ==="));
    FieldLook::setTextColor(m_title, editTitleColor());

    // The combos are reset through entryRequested, leaving each refill to the signal's receiver.
    Q_EMIT entryRequested(bar.level1Combo, 0);
    Q_EMIT entryRequested(bar.level2Combo, 0);
    Q_EMIT entryRequested(bar.level3Combo, 0);

    Q_EMIT entryRequested(bar.fieldCombo, 0);
    bar.fieldCombo->setEnabled(false);
    bar.keywordEdit->setText(NoKeyword);
    bar.keywordEdit->setEnabled(false);
    bar.orderCombo->setEnabled(false);

    m_page.status.countLabel->setText(QStringLiteral("-"));
    m_page.status.positionLabel->setText(QStringLiteral("-"));

    // Placeholders for values the store assigns when it saves.
    f.idEdit->setText(QStringLiteral("自动编号"));
    f.nameEdit->clear();
    f.numberEdit->clear();
    f.quantityEdit->setText(QStringLiteral("1"));
    for (QLineEdit* box : {f.statusEdit, f.eraEdit, f.conditionEdit, f.materialEdit, f.sizeEdit,
                           f.weightEdit, f.valueEdit})
        box->clear();
    f.descriptionEdit->clear();
    f.addedEdit->setText(QStringLiteral("自动添加"));
    f.updatedEdit->setText(QStringLiteral("自动添加"));
    f.level1Edit->setText(QStringLiteral("手动选择1级分类"));
    f.level2Edit->setText(QStringLiteral("手动选择2级分类"));
    f.level3Edit->setText(QStringLiteral("手动选择3级分类"));

    showEditPanel();
    const AttachmentPanelUi& a = m_page.attach;
    a.attachmentList->clear();
    a.previewImage->hide();
    a.previewImage->clear();
    a.previewFrame->update();

    m_page.commands.cancelButton->setFocus();
}

void EditController::modify()
{
    if (!mayWrite())
        return;
    const SearchBarUi& bar = m_page.search;
    const ItemPanelUi& f = m_page.item;

    // The item is read again, so the editor shows what is stored now.
    const qint64 id = m_result.current().id;
    // m_result is read right after the emit, so the receiver must have updated it before
    // returning.
    Q_EMIT itemRequested(id);
    if (!m_result.isShown())
        return; // gone meanwhile: the search has said so, the window stays in browse

    const Item& item = m_result.current();
    // The item and its row version as read now are sent with save, so the writer can compare them
    // with the stored row.
    m_original = item;
    m_originalVersion = m_collection.rowVersion(id);
    // The category ids are copied now, because item refers into m_result, which withdraw and the
    // combo choices below may change.
    const qint64 f1 = item.f1;
    const qint64 f2 = item.f2;
    const qint64 f3 = item.f3;
    m_mode.set(EditMode::Modifying, id);
    m_title->setText(QStringLiteral("=== 修改藏品数据 ==="));
    FieldLook::setTextColor(m_title, editTitleColor());
    bar.fieldCombo->setEnabled(false);
    bar.keywordEdit->setEnabled(false);
    bar.orderCombo->setEnabled(false);
    m_page.status.countLabel->setText(QStringLiteral("-"));
    m_page.status.positionLabel->setText(QStringLiteral("-"));
    // The last update time stays visible in brackets until the save stamps a new one.
    f.updatedEdit->setText(QStringLiteral("自动添加(上次:") + f.updatedEdit->text() +
                           QLatin1Char(')'));

    // The panel keeps the item; the result it came from is no longer on show.
    m_result.withdraw();
    showEditPanel();

    // Each choice refills the list below it, so the lists end on the item's path.
    auto choose = [this](QComboBox* combo, qint64 id) {
        // An id that is not found, or is found only at entry 0, leaves that combo as it is.
        const int entry = id > 0 ? combo->findData(id) : -1;
        if (entry > 0)
            Q_EMIT entryRequested(combo, entry);
    };
    choose(bar.level1Combo, f1);
    // A lower level is chosen only when the level above holds a real category; otherwise the lower
    // combos keep their current entries.
    if (bar.level1Combo->currentIndex() > 0)
        choose(bar.level2Combo, f2);
    if (bar.level2Combo->currentIndex() > 0)
        choose(bar.level3Combo, f3);

    m_page.commands.cancelButton->setFocus();
}

void EditController::cancel()
{
    if (!editing())
        return;
    // The gate is asked before the question, so nothing is shown when it refuses.
    if (!m_gate.pass())
        return;
    if (m_messages.show(QStringLiteral("您确定要取消添加或修改的藏品数据吗？"), dlg::Icon::Question,
                        dlg::Buttons::YesNo, dlg::Button::No) != dlg::Button::Yes)
        return;
    // An add has no stored item to show again, so the search is reloaded; a modify shows the
    // stored item again by its id.
    if (m_mode.kind() == EditMode::Adding)
        Q_EMIT reloadRequested();
    else
        Q_EMIT itemRequested(m_mode.editedId());
}

void EditController::saveFailed(const QString& errorText, const QString& description)
{
    showBusy(false);
    // An empty error text falls back to the unknown-error text, and the description follows on its
    // own line in brackets.
    m_messages.show((errorText.isEmpty() ? QStringLiteral("出现未知错误！") : errorText) + CRLF +
                        QStringLiteral("[错误描述:") + description + QLatin1Char(']'),
                    dlg::Icon::Critical);
}

void EditController::showBusy(bool shown)
{
    QLabel* busy = m_page.attach.busyImage;
    busy->setVisible(shown);
    if (shown)
        busy->raise();
    // Shown while the window takes no input, so it is painted at once.
    busy->repaint();
}

void EditController::save()
{
    if (!editing())
        return;
    if (!m_gate.pass())
        return;
    if (m_messages.show(QStringLiteral("您确定要保存当前的藏品数据吗？"), dlg::Icon::Question,
                        dlg::Buttons::YesNo) != dlg::Button::Yes)
        return;

    const SearchBarUi& bar = m_page.search;
    const ItemPanelUi& f = m_page.item;

    // A name of blanks only is refused, and the box is emptied.
    if (f.nameEdit->text().trimmed().isEmpty()) {
        m_messages.show(QStringLiteral("藏品名称不能为空！"), dlg::Icon::Exclamation);
        f.nameEdit->clear();
        f.nameEdit->setFocus();
        return;
    }

    // Index 0 means no level-1 category; levels 2 and 3 may stay unchosen.
    if (bar.level1Combo->currentIndex() <= 0) {
        m_messages.show(QStringLiteral("请选择藏品的分类！"), dlg::Icon::Exclamation);
        Q_EMIT entryRequested(bar.level1Combo, 0);
        bar.level1Combo->setFocus();
        return;
    }

    // The untrimmed text counts: a name is refused even when trimming would fit it.
    for (const Field& field : FieldTable::fields()) {
        // A field whose maxLength is 0 or less has no limit.
        QWidget* box = field.maxLength > 0 ? m_page.item.box(field.column) : nullptr;
        // Counted with characters(), so a surrogate pair counts once against the limit.
        if (box && characters(boxText(box)) > field.maxLength) {
            m_messages.show(field.shortName + QStringLiteral(" 字段不能超过 ") +
                                QString::number(field.maxLength) + QStringLiteral(" 个字符！"),
                            dlg::Icon::Exclamation);
            box->setFocus();
            return;
        }
    }

    // On failure, QuantityCheck's description goes into the error box below the fixed text.
    qint32 quantity = 0;
    QString description;
    if (!QuantityCheck::toQuantity(f.quantityEdit->text(), &quantity, &description)) {
        saveFailed(QStringLiteral("数据错误：藏品数量请填写99999999以内的正整数！"), description);
        return;
    }

    const QString errorText = QStringLiteral("保存藏品数据时出现错误！");
    if (!m_collection.isOpen()) {
        saveFailed(errorText, QStringLiteral("出现未知错误！"));
        return;
    }
    ItemSave request;
    request.adding = m_mode.kind() == EditMode::Adding;
    Item& item = request.item;
    // 0 for a new item; otherwise the id that modify gave EditMode.
    item.id = request.adding ? 0 : m_mode.editedId();
    // The typed columns as typed; only the name loses its surrounding blanks.
    for (const Field& field : FieldTable::fields()) {
        if (field.kind != Field::Kind::Text && field.kind != Field::Kind::LongText)
            continue;
        if (const QWidget* box = m_page.item.box(field.column))
            item.*field.text = boxText(box);
    }
    item.name = item.name.trimmed();
    item.sl = quantity;
    item.f1 = chosenId(bar.level1Combo);
    item.f2 = chosenId(bar.level2Combo);
    item.f3 = chosenId(bar.level3Combo);
    QListWidget* list = m_page.attach.attachmentList;
    // entries and pending stay index-parallel; pending is true for a row whose Stored role is not
    // set.
    for (int i = 0; i < list->count(); ++i) {
        request.entries.append(list->item(i)->text());
        request.pending.append(!list->item(i)->data(AttachmentRoles::Stored).toBool());
    }
    request.now = m_services.clock->now();

    if (!request.adding) {
        request.original = m_original;
        request.version = m_originalVersion;
    }
    // The runner shows the copy box from AttachmentCopyProgress over this window; beforeCopy shows
    // the busy image whenever the writer calls it.
    request.runCopies = AttachmentCopyProgress::runner(m_window);
    request.beforeCopy = [this] { showBusy(true); };
    ItemSaveResult result;
    // Each turn saves once. An answer to a conflict either ends save or changes the request and
    // goes round again, so each conflict in a row gets its own question.
    while (true) {
        // The guard is released before any message box below is shown.
        BusyGuard busy(m_window);
        result = m_collection.writer().saveItem(request);
        showBusy(false);
        busy.release();
        if (result.conflict || result.deletedMeanwhile) {
            // Another cataloguer's change stays; the user chooses what
            // becomes of this one.
            const bool gone = result.deletedMeanwhile;
            const dlg::Button answer =
                m_messages.show(gone ? ServerDeleted : ServerConflict, dlg::Icon::Exclamation,
                                dlg::Buttons::YesNoCancel, dlg::Button::Cancel);
            // Cancel, or closing the box, leaves the panel in edit mode, untouched.
            if (answer != dlg::Button::Yes && answer != dlg::Button::No)
                return;
            // True for Yes on a conflict (the item is re-read) and for No on a deletion (the edit
            // is dropped and the search reloaded). The other answer in each case saves the edit as
            // a new item.
            if ((answer == dlg::Button::No) == gone) {
                if (gone)
                    Q_EMIT reloadRequested();
                else
                    Q_EMIT itemRequested(m_mode.editedId());
                return;
            }
            // The next turn saves the request as an add.
            asNewItem(&request);
            continue;
        }
        if (!result.changedMeanwhile)
            break;
        // Another program saved this item since the edit began: its change
        // is lost only when the user says so.
        const dlg::Button answer = m_messages.show(ChangedMeanwhile, dlg::Icon::Exclamation,
                                                   dlg::Buttons::YesNoCancel, dlg::Button::Cancel);
        if (answer == dlg::Button::Yes) {
            Q_EMIT itemRequested(m_mode.editedId());
            return;
        }
        if (answer != dlg::Button::No)
            return;
        // The next turn asks the writer to overwrite the other program's change.
        request.overwrite = true;
    }
    // A stop from the copy box: the writer's text is shown as information, and the panel stays in
    // edit mode.
    if (result.cancelled) {
        m_messages.show(result.error, dlg::Icon::Information);
        return;
    }
    if (!result.ok) {
        // Nothing was stored: the panel keeps every value for another try.
        saveFailed(errorText,
                   result.error.isEmpty() ? QStringLiteral("出现未知错误！") : result.error);
        return;
    }

    // Result entry i replaces the text of list row i; rows beyond the shorter of the two are left
    // as they are.
    for (int i = 0; i < list->count() && i < result.entries.size(); ++i)
        list->item(i)->setText(result.entries.at(i));
    if (request.adding) {
        m_messages.show(QStringLiteral("添加新的藏品数据完成！") + CRLF + result.failures,
                        dlg::Icon::Information);
        // After an add, the order combo goes to entry 0 before the search is reloaded.
        Q_EMIT entryRequested(bar.orderCombo, 0);
        Q_EMIT reloadRequested();
    } else {
        m_messages.show(QStringLiteral("修改藏品数据完成！") + CRLF + result.failures,
                        dlg::Icon::Information);
        Q_EMIT itemRequested(m_mode.editedId());
    }
}

void EditController::asNewItem(ItemSave* request) const
{
    // Turned into an add, with id 0 and no original or version.
    request->adding = true;
    request->item.id = 0;
    request->original.reset();
    request->version = 0;
    // The files the item listed are copied anew, so the new item owns its own.
    for (int i = 0; i < request->entries.size(); ++i) {
        QString& entry = request->entries[i];
        // Empty entries and pending ones are skipped; value(i, true) also skips an index past the
        // end of pending. A stored name becomes its file's full path in the collection and is
        // marked pending, so it is copied like a new pick.
        if (entry.isEmpty() || request->pending.value(i, true))
            continue;
        const QString path = StorePaths::attachmentPath(m_collection.path(), entry);
        entry = path;
        if (i < request->pending.size())
            request->pending[i] = true;
    }
}

void EditController::remove()
{
    if (!mayWrite())
        return;
    // Runs only from browse mode with an item shown; mayWrite has already run, so its message can
    // appear even when this test stops.
    if (!m_mode.isBrowsing() || !m_result.isShown() || !m_collection.isOpen())
        return;
    if (m_messages.show(QStringLiteral("您正在进行删除当前藏品数据的操作，您确定要继续吗？"),
                        dlg::Icon::Exclamation, dlg::Buttons::YesNoCancel,
                        dlg::Button::No) != dlg::Button::Yes)
        return;
    QListWidget* list = m_page.attach.attachmentList;
    // The two later questions name the attachment files only when the list holds any.
    const QString extra = list->count() > 0 ? QStringLiteral("和附件文件") : QString();
    if (m_messages.show(QStringLiteral("此项操作将彻底删除当前的藏品数据") + extra +
                            QStringLiteral("，您确定要继续吗？"),
                        dlg::Icon::Exclamation, dlg::Buttons::YesNo,
                        dlg::Button::No) != dlg::Button::Yes)
        return;
    if (m_messages.show(QStringLiteral("最后确认：您确定要彻底删除当前的藏品数据") + extra +
                            QStringLiteral("吗？"),
                        dlg::Icon::Exclamation, dlg::Buttons::YesNoCancel,
                        dlg::Button::No) != dlg::Button::Yes)
        return;

    // The id and the entries are read before the write, while the removed item is still the one
    // shown.
    const qint64 id = m_result.current().id;
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries.append(list->item(i)->text());
    BusyGuard busy(m_window);
    // The result runs again once the row is gone.
    const ItemRemoval result = m_collection.writer().removeItem(id, entries);
    busy.release();
    if (!result.ok) {
        m_messages.show(QStringLiteral("删除当前藏品数据出现错误：") + result.error,
                        dlg::Icon::Critical);
        return;
    }
    QString done = QStringLiteral("删除当前藏品数据[数据库ID:") + QString::number(id) +
                   QStringLiteral("]完成！");
    // A file that stayed behind is named, so the user can remove it by hand.
    for (const QString& entry : result.notDeleted)
        done += CRLF + QStringLiteral("删除附件文件“") + entry + QStringLiteral("”失败！");
    m_messages.show(done, dlg::Icon::Information);
    // If the rerun finds no item any more, a second box tells the user.
    if (!m_result.isShown())
        m_messages.show(QStringLiteral("没有找到符合要求的藏品记录！"), dlg::Icon::Exclamation,
                        dlg::Buttons::Ok, dlg::Button::None, QStringLiteral("数据库检索结果"));
}

void EditController::onQuantityChanged()
{
    // m_checkingQuantity stops the setText calls below from starting this check again.
    if (m_checkingQuantity || !editing())
        return;
    QLineEdit* box = m_page.item.quantityEdit;
    const QList<QuantityCheck::Step> steps = QuantityCheck::liveSteps(box->text());
    if (steps.isEmpty())
        return;
    m_checkingQuantity = true;
    // Each step shows its message and then puts its corrected text, so the user sees every
    // correction in order; the caret then goes to the end.
    for (const QuantityCheck::Step& step : steps) {
        m_messages.show(step.message, dlg::Icon::Exclamation);
        box->setText(step.text);
    }
    box->setCursorPosition(int(box->text().size()));
    m_checkingQuantity = false;
}

void EditController::onCategoryTextChanged(QLineEdit* box)
{
    // An unchosen level shows empty.
    if (box->text() == AllCategories)
        box->clear();
}

int EditController::categoryLevel(const QObject* box) const
{
    const ItemPanelUi& f = m_page.item;
    // 0 for any other object, which the filter takes as no category box.
    return box == f.level1Edit ? 1 : box == f.level2Edit ? 2 : box == f.level3Edit ? 3 : 0;
}

void EditController::categoryBoxFocused(int level, bool withMessage)
{
    const SearchBarUi& bar = m_page.search;
    if (withMessage)
        m_messages.show(QStringLiteral("请手动选择%1级分类。").arg(level), dlg::Icon::None);
    (level == 1 ? bar.level1Combo : level == 2 ? bar.level2Combo : bar.level3Combo)->setFocus();
}

bool EditController::eventFilter(QObject* watched, QEvent* event)
{
    const ItemPanelUi& f = m_page.item;
    switch (event->type()) {
    case QEvent::FocusIn: {
        if (watched == f.idEdit) {
            // The id box never keeps the focus; the name box gets it.
            f.nameEdit->setFocus();
        } else if (const int level = categoryLevel(watched); level > 0 && editing()) {
            // The window coming back after a box may return the focus here: no second box.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            categoryBoxFocused(level, reason != Qt::ActiveWindowFocusReason &&
                                          reason != Qt::PopupFocusReason);
        }
        break;
    }
    case QEvent::MouseMove:
        if (watched == f.nameEdit)
            f.nameEdit->setToolTip(f.nameEdit->text());
        break;
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a fresh F5 release in edit mode counts; boxes without a dictionary give -1 and are
        // ignored.
        if (key->key() == Qt::Key_F5 && !key->isAutoRepeat() && editing()) {
            const int field = dictionaryField(watched);
            if (field >= 0)
                Q_EMIT dictionaryRequested(field, static_cast<QWidget*>(watched));
        }
        break;
    }
    default:
        break;
    }
    // No event is consumed here, so the boxes still receive every event after this filter.
    return QObject::eventFilter(watched, event);
}
