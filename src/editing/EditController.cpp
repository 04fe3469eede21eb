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
#include "editing/ItemRemover.h"
#include "editing/ItemSaver.h"
#include "editing/QuantityCheck.h"
#include "platform/Clock.h"
#include "platform/Services.h"
#include "store/Collection.h"
#include "store/FieldTable.h"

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

const QString AllCategories = QStringLiteral("=所有分类=");
const QString NoKeyword = QStringLiteral("无关键字");
const QString CRLF = QStringLiteral("\r\n");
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
    connect(b.xpButton4, &QAbstractButton::clicked, this, &EditController::add);
    connect(b.xpButton5, &QAbstractButton::clicked, this, &EditController::modify);
    connect(b.xpButton8, &QAbstractButton::clicked, this, &EditController::cancel);
    connect(b.xpButton7, &QAbstractButton::clicked, this, &EditController::save);
    connect(b.xpButton6, &QAbstractButton::clicked, this, &EditController::remove);

    const ItemPanelUi& f = m_page.item;
    connect(f.textsl, &QLineEdit::textChanged, this, &EditController::onQuantityChanged);
    for (QLineEdit* box : {f.text14, f.text15, f.text16}) {
        connect(box, &QLineEdit::textChanged, this, [this, box] { onCategoryTextChanged(box); });
        box->installEventFilter(this);
    }
    f.text1->installEventFilter(this);
    f.text2->setMouseTracking(true);
    for (QWidget* box : {static_cast<QWidget*>(f.text2), static_cast<QWidget*>(f.text3),
                         static_cast<QWidget*>(f.text4), static_cast<QWidget*>(f.text5),
                         static_cast<QWidget*>(f.text6), static_cast<QWidget*>(f.text7),
                         static_cast<QWidget*>(f.text8), static_cast<QWidget*>(f.text9),
                         static_cast<QWidget*>(f.text10), static_cast<QWidget*>(f.text11)})
        box->installEventFilter(this);

    QLabel* busy = m_page.attach.image6;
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
    return combo->currentIndex() > 0 ? combo->currentData().toLongLong() : 0;
}

} // namespace

int EditController::dictionaryField(const QObject* box) const
{
    const Field* field = box ? FieldTable::byWidget(box->objectName()) : nullptr;
    return field && panelBox(field->widget) == box ? field->dictionary : -1;
}

QWidget* EditController::panelBox(const QString& objectName) const
{
    const ItemPanelUi& f = m_page.item;
    for (QWidget* box : f.lineFields()) {
        if (box->objectName() == objectName)
            return box;
    }
    return f.text11->objectName() == objectName ? f.text11 : nullptr;
}

QString EditController::boxText(const QWidget* box)
{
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
    FieldLook::lock(f.text1, true, AppInfo::fieldColor());
    for (QWidget* box : {static_cast<QWidget*>(f.text2), static_cast<QWidget*>(f.text3),
                         static_cast<QWidget*>(f.textsl), static_cast<QWidget*>(f.text4),
                         static_cast<QWidget*>(f.text5), static_cast<QWidget*>(f.text6),
                         static_cast<QWidget*>(f.text7), static_cast<QWidget*>(f.text8),
                         static_cast<QWidget*>(f.text9), static_cast<QWidget*>(f.text10),
                         static_cast<QWidget*>(f.text11)})
        FieldLook::lock(box, false, white());
    FieldLook::lock(f.text12, true, AppInfo::fieldColor());
    FieldLook::lock(f.text13, true, AppInfo::fieldColor());
    for (QLineEdit* box : {f.text14, f.text15, f.text16})
        FieldLook::lock(box, true, white());

    const AttachmentPanelUi& a = m_page.attach;
    FieldLook::setBackground(a.picture0, white());
    FieldLook::setBackground(a.list1, white());
    a.image1->show();
    a.image2->show();
}

void EditController::add()
{
    if (!m_gate.pass())
        return;
    const SearchBarUi& bar = m_page.search;
    const ItemPanelUi& f = m_page.item;
    if (bar.combo1->count() < 2) {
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

    Q_EMIT entryRequested(bar.combo1, 0);
    Q_EMIT entryRequested(bar.combo2, 0);
    Q_EMIT entryRequested(bar.combo3, 0);

    Q_EMIT entryRequested(bar.combo4, 0);
    bar.combo4->setEnabled(false);
    bar.text0->setText(NoKeyword);
    bar.text0->setEnabled(false);
    bar.combo5->setEnabled(false);

    m_page.status.label8->setText(QStringLiteral("-"));
    m_page.status.label10->setText(QStringLiteral("-"));

    f.text1->setText(QStringLiteral("自动编号"));
    f.text2->clear();
    f.text3->clear();
    f.textsl->setText(QStringLiteral("1"));
    for (QLineEdit* box : {f.text4, f.text5, f.text6, f.text7, f.text8, f.text9, f.text10})
        box->clear();
    f.text11->clear();
    f.text12->setText(QStringLiteral("自动添加"));
    f.text13->setText(QStringLiteral("自动添加"));
    f.text14->setText(QStringLiteral("手动选择1级分类"));
    f.text15->setText(QStringLiteral("手动选择2级分类"));
    f.text16->setText(QStringLiteral("手动选择3级分类"));

    showEditPanel();
    const AttachmentPanelUi& a = m_page.attach;
    a.list1->clear();
    a.image0->hide();
    a.image0->clear();
    a.picture0->update();

    m_page.commands.xpButton8->setFocus();
}

void EditController::modify()
{
    if (!m_gate.pass())
        return;
    const SearchBarUi& bar = m_page.search;
    const ItemPanelUi& f = m_page.item;

    // The item is read again, so the editor shows what is stored now.
    const qint64 id = m_result.current().id;
    Q_EMIT itemRequested(id);
    if (!m_result.isShown())
        return; // gone meanwhile: the search has said so, the window stays in browse

    const Item& item = m_result.current();
    m_original = item;
    const qint64 f1 = item.f1;
    const qint64 f2 = item.f2;
    const qint64 f3 = item.f3;
    m_mode.set(EditMode::Modifying, id);
    m_title->setText(QStringLiteral("=== 修改藏品数据 ==="));
    FieldLook::setTextColor(m_title, editTitleColor());
    bar.combo4->setEnabled(false);
    bar.text0->setEnabled(false);
    bar.combo5->setEnabled(false);
    m_page.status.label8->setText(QStringLiteral("-"));
    m_page.status.label10->setText(QStringLiteral("-"));
    f.text13->setText(QStringLiteral("自动添加(上次:") + f.text13->text() + QLatin1Char(')'));

    // The panel keeps the item; the result it came from is no longer on show.
    m_result.withdraw();
    showEditPanel();

    // Each choice refills the list below it, so the lists end on the item's path.
    auto choose = [this](QComboBox* combo, qint64 id) {
        const int entry = id > 0 ? combo->findData(id) : -1;
        if (entry > 0)
            Q_EMIT entryRequested(combo, entry);
    };
    choose(bar.combo1, f1);
    if (bar.combo1->currentIndex() > 0)
        choose(bar.combo2, f2);
    if (bar.combo2->currentIndex() > 0)
        choose(bar.combo3, f3);

    m_page.commands.xpButton8->setFocus();
}

void EditController::cancel()
{
    if (!editing())
        return;
    if (!m_gate.pass())
        return;
    if (m_messages.show(QStringLiteral("您确定要取消添加或修改的藏品数据吗？"), dlg::Icon::Question,
                        dlg::Buttons::YesNo, dlg::Button::No) != dlg::Button::Yes)
        return;
    if (m_mode.kind() == EditMode::Adding)
        Q_EMIT reloadRequested();
    else
        Q_EMIT itemRequested(m_mode.editedId());
}

void EditController::saveFailed(const QString& errorText, const QString& description)
{
    showBusy(false);
    m_messages.show((errorText.isEmpty() ? QStringLiteral("出现未知错误！") : errorText) + CRLF +
                        QStringLiteral("[错误描述:") + description + QLatin1Char(']'),
                    dlg::Icon::Critical);
}

void EditController::showBusy(bool shown)
{
    QLabel* busy = m_page.attach.image6;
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

    if (f.text2->text().trimmed().isEmpty()) {
        m_messages.show(QStringLiteral("藏品名称不能为空！"), dlg::Icon::Exclamation);
        f.text2->clear();
        f.text2->setFocus();
        return;
    }

    if (bar.combo1->currentIndex() <= 0) {
        m_messages.show(QStringLiteral("请选择藏品的分类！"), dlg::Icon::Exclamation);
        Q_EMIT entryRequested(bar.combo1, 0);
        bar.combo1->setFocus();
        return;
    }

    // The untrimmed text counts: a name is refused even when trimming would fit it.
    for (const Field& field : FieldTable::fields()) {
        QWidget* box = field.maxLength > 0 ? panelBox(field.widget) : nullptr;
        if (box && characters(boxText(box)) > field.maxLength) {
            m_messages.show(field.shortName + QStringLiteral(" 字段不能超过 ") +
                                QString::number(field.maxLength) + QStringLiteral(" 个字符！"),
                            dlg::Icon::Exclamation);
            box->setFocus();
            return;
        }
    }

    qint32 quantity = 0;
    QString description;
    if (!QuantityCheck::toQuantity(f.textsl->text(), &quantity, &description)) {
        saveFailed(QStringLiteral("数据错误：藏品数量请填写99999999以内的正整数！"), description);
        return;
    }

    const QString errorText = QStringLiteral("保存藏品数据时出现错误！");
    if (!m_collection.isOpen()) {
        saveFailed(errorText, QStringLiteral("出现未知错误！"));
        return;
    }
    ItemSaver::Request request;
    request.adding = m_mode.kind() == EditMode::Adding;
    Item& item = request.item;
    item.id = request.adding ? 0 : m_mode.editedId();
    // The typed columns as typed; only the name loses its surrounding blanks.
    for (const Field& field : FieldTable::fields()) {
        if (field.kind != Field::Kind::Text && field.kind != Field::Kind::LongText)
            continue;
        if (const QWidget* box = panelBox(field.widget))
            item.*field.text = boxText(box);
    }
    item.name = item.name.trimmed();
    item.sl = quantity;
    item.f1 = chosenId(bar.combo1);
    item.f2 = chosenId(bar.combo2);
    item.f3 = chosenId(bar.combo3);
    QListWidget* list = m_page.attach.list1;
    for (int i = 0; i < list->count(); ++i) {
        request.entries.append(list->item(i)->text());
        request.pending.append(!list->item(i)->data(AttachmentRoles::Stored).toBool());
    }
    request.now = m_services.clock->now();

    if (!request.adding)
        request.original = m_original;
    request.runCopies = AttachmentCopyProgress::runner(m_window);
    ItemSaver::Result result;
    while (true) {
        BusyGuard busy(m_window);
        result = ItemSaver::save(m_collection, request, [this] { showBusy(true); });
        showBusy(false);
        busy.release();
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
        request.overwrite = true;
    }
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

    for (int i = 0; i < list->count() && i < result.entries.size(); ++i)
        list->item(i)->setText(result.entries.at(i));
    if (request.adding) {
        m_messages.show(QStringLiteral("添加新的藏品数据完成！") + CRLF + result.failures,
                        dlg::Icon::Information);
        Q_EMIT entryRequested(bar.combo5, 0);
        Q_EMIT reloadRequested();
    } else {
        m_messages.show(QStringLiteral("修改藏品数据完成！") + CRLF + result.failures,
                        dlg::Icon::Information);
        Q_EMIT itemRequested(m_mode.editedId());
    }
}

void EditController::remove()
{
    if (!m_gate.pass())
        return;
    if (!m_mode.isBrowsing() || !m_result.isShown() || !m_collection.isOpen())
        return;
    if (m_messages.show(QStringLiteral("您正在进行删除当前藏品数据的操作，您确定要继续吗？"),
                        dlg::Icon::Exclamation, dlg::Buttons::YesNoCancel,
                        dlg::Button::No) != dlg::Button::Yes)
        return;
    QListWidget* list = m_page.attach.list1;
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

    const qint64 id = m_result.current().id;
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries.append(list->item(i)->text());
    BusyGuard busy(m_window);
    // The result runs again once the row is gone.
    const ItemRemover::Result result = ItemRemover::remove(m_collection, id, entries);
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
    if (!m_result.isShown())
        m_messages.show(QStringLiteral("没有找到符合要求的藏品记录！"), dlg::Icon::Exclamation,
                        dlg::Buttons::Ok, dlg::Button::None, QStringLiteral("数据库检索结果"));
}

void EditController::onQuantityChanged()
{
    if (m_checkingQuantity || !editing())
        return;
    QLineEdit* box = m_page.item.textsl;
    const QList<QuantityCheck::Step> steps = QuantityCheck::liveSteps(box->text());
    if (steps.isEmpty())
        return;
    m_checkingQuantity = true;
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
    return box == f.text14 ? 1 : box == f.text15 ? 2 : box == f.text16 ? 3 : 0;
}

void EditController::categoryBoxFocused(int level, bool withMessage)
{
    const SearchBarUi& bar = m_page.search;
    if (withMessage)
        m_messages.show(QStringLiteral("请手动选择%1级分类。").arg(level), dlg::Icon::None);
    (level == 1 ? bar.combo1 : level == 2 ? bar.combo2 : bar.combo3)->setFocus();
}

bool EditController::eventFilter(QObject* watched, QEvent* event)
{
    const ItemPanelUi& f = m_page.item;
    switch (event->type()) {
    case QEvent::FocusIn: {
        if (watched == f.text1) {
            f.text2->setFocus();
        } else if (const int level = categoryLevel(watched); level > 0 && editing()) {
            // The window coming back after a box may return the focus here: no second box.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            categoryBoxFocused(level, reason != Qt::ActiveWindowFocusReason &&
                                          reason != Qt::PopupFocusReason);
        }
        break;
    }
    case QEvent::MouseMove:
        if (watched == f.text2)
            f.text2->setToolTip(f.text2->text());
        break;
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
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
    return QObject::eventFilter(watched, event);
}
