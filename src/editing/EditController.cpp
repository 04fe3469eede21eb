#include "editing/EditController.h"

#include "attachments/AttachmentEntry.h"

#include "common/AccessGate.h"
#include "common/AppInfo.h"
#include "common/BusyGuard.h"
#include "common/ClickLabel.h"
#include "common/CommandState.h"
#include "common/FieldLook.h"
#include "common/MainState.h"
#include "editing/AttachmentCopyProgress.h"
#include "editing/ItemRemover.h"
#include "editing/ItemSaver.h"
#include "editing/QuantityCheck.h"
#include "platform/Clock.h"
#include "platform/Services.h"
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

EditController::EditController(const Services& services, MainState& state, AccessGate& gate,
                               const BrowseUi& page, QLabel* title, QWidget* window,
                               QObject* parent)
    : QObject(parent), m_services(services), m_state(state), m_gate(gate), m_page(page),
      m_title(title), m_window(window), m_messages(services.dialogs)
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
    return m_state.editMode == MainState::Adding || m_state.editMode == MainState::Modifying;
}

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

    CommandState::apply(m_page.commands, m_state);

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
    MainState& s = m_state;
    const SearchBarUi& bar = m_page.search;
    const ItemPanelUi& f = m_page.item;
    if (s.fl1Id.size() < 2 || bar.combo1->count() < 2) {
        m_messages.show(QStringLiteral("目前藏品数据库还没有任何分类，请首先设置添加藏品分类。"),
                        dlg::Icon::Exclamation);
        Q_EMIT settingsPageRequested();
        return;
    }
    // Set first: the category lists echo into the panel only while editing.
    s.editMode = MainState::Adding;
    m_title->setText(QStringLiteral("=== 添加新的藏品数据 ==="));
    FieldLook::setTextColor(m_title, editTitleColor());

    Q_EMIT entryRequested(bar.combo1, 0);
    Q_EMIT entryRequested(bar.combo2, 0);
    Q_EMIT entryRequested(bar.combo3, 0);
    s.fl1Index = qMax(0, bar.combo1->currentIndex());
    s.fl2Index = qMax(0, bar.combo2->currentIndex());
    s.fl3Index = qMax(0, bar.combo3->currentIndex());

    Q_EMIT entryRequested(bar.combo4, 0);
    bar.combo4->setEnabled(false);
    bar.text0->setText(NoKeyword);
    s.fieldIndex = bar.combo4->currentIndex();
    const QString keyword = bar.text0->text().trimmed();
    s.keyWord = keyword == NoKeyword ? QString() : keyword;
    bar.text0->setEnabled(false);
    bar.combo5->setEnabled(false);

    s.recId = 0;
    s.recCount = 0;
    s.recNo = 0;
    s.fjText.clear();
    s.resultShown = false;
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

    s.rs.reset();
    m_page.commands.xpButton8->setFocus();
}

void EditController::modify()
{
    if (!m_gate.pass())
        return;
    MainState& s = m_state;
    const SearchBarUi& bar = m_page.search;
    const ItemPanelUi& f = m_page.item;

    // The item is read again, so the editor shows what is stored now.
    s.editId = s.recId;
    Q_EMIT itemRequested(s.editId);
    if (!s.resultShown || !s.rs || s.rs->isEmpty())
        return; // gone meanwhile: the search has said so, the window stays in browse

    s.editMode = MainState::Modifying;
    m_title->setText(QStringLiteral("=== 修改藏品数据 ==="));
    FieldLook::setTextColor(m_title, editTitleColor());
    bar.combo4->setEnabled(false);
    bar.text0->setEnabled(false);
    bar.combo5->setEnabled(false);
    m_page.status.label8->setText(QStringLiteral("-"));
    m_page.status.label10->setText(QStringLiteral("-"));
    f.text13->setText(QStringLiteral("自动添加(上次:") + f.text13->text() + QLatin1Char(')'));

    const qint64 f1 = s.rs->value(QStringLiteral("f1")).toLongLong();
    const qint64 f2 = s.rs->value(QStringLiteral("f2")).toLongLong();
    const qint64 f3 = s.rs->value(QStringLiteral("f3")).toLongLong();
    s.rs.reset();
    s.resultShown = false;
    showEditPanel();

    // Each choice refills the list below it, so the lists end on the item's path.
    auto choose = [this](QComboBox* combo, const QVector<qint64>& ids, qint64 id) {
        for (int i = 1; i < ids.size() && i < combo->count(); ++i) {
            if (ids.at(i) == id) {
                Q_EMIT entryRequested(combo, i);
                return;
            }
        }
    };
    choose(bar.combo1, s.fl1Id, f1);
    if (bar.combo1->currentIndex() > 0)
        choose(bar.combo2, s.fl2Id, f2);
    if (bar.combo2->currentIndex() > 0)
        choose(bar.combo3, s.fl3Id, f3);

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
    if (m_state.editMode == MainState::Adding)
        Q_EMIT reloadRequested();
    else
        Q_EMIT itemRequested(m_state.editId);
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

    MainState& s = m_state;
    const SearchBarUi& bar = m_page.search;
    const ItemPanelUi& f = m_page.item;

    if (f.text2->text().trimmed().isEmpty()) {
        m_messages.show(QStringLiteral("藏品名称不能为空！"), dlg::Icon::Exclamation);
        f.text2->clear();
        f.text2->setFocus();
        return;
    }

    s.fl1Index = qMax(0, bar.combo1->currentIndex());
    s.fl2Index = qMax(0, bar.combo2->currentIndex());
    s.fl3Index = qMax(0, bar.combo3->currentIndex());
    if (s.fl1Index == 0) {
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
    if (!s.db) {
        saveFailed(errorText, QStringLiteral("出现未知错误！"));
        return;
    }
    auto idAt = [](const QVector<qint64>& ids, int index) {
        return index > 0 && index < ids.size() ? ids.at(index) : qint64(0);
    };
    ItemSaver::Request request;
    request.adding = s.editMode == MainState::Adding;
    Item& item = request.item;
    item.id = request.adding ? 0 : s.editId;
    // The typed columns as typed; only the name loses its surrounding blanks.
    for (const Field& field : FieldTable::fields()) {
        if (field.kind != Field::Kind::Text && field.kind != Field::Kind::LongText)
            continue;
        if (const QWidget* box = panelBox(field.widget))
            item.*field.text = boxText(box);
    }
    item.name = item.name.trimmed();
    item.sl = quantity;
    item.f1 = idAt(s.fl1Id, s.fl1Index);
    item.f2 = idAt(s.fl2Id, s.fl2Index);
    item.f3 = idAt(s.fl3Id, s.fl3Index);
    QListWidget* list = m_page.attach.list1;
    for (int i = 0; i < list->count(); ++i) {
        request.entries.append(list->item(i)->text());
        request.pending.append(!list->item(i)->data(AttachmentEntry::StoredRole).toBool());
    }
    request.now = m_services.clock->now();
    request.dataPath = s.dataPath;
    request.runCopies = AttachmentCopyProgress::runner(m_window);

    BusyGuard busy(m_window);
    s.rs.reset();
    const ItemSaver::Result result = ItemSaver::save(*s.db, request, [this] { showBusy(true); });
    showBusy(false);
    busy.release();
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
    s.fjText = result.fj;
    if (request.adding) {
        m_messages.show(QStringLiteral("添加新的藏品数据完成！") + CRLF + result.failures,
                        dlg::Icon::Information);
        Q_EMIT entryRequested(bar.combo5, 0);
        Q_EMIT reloadRequested();
    } else {
        m_messages.show(QStringLiteral("修改藏品数据完成！") + CRLF + result.failures,
                        dlg::Icon::Information);
        Q_EMIT itemRequested(s.editId);
    }
}

void EditController::remove()
{
    if (!m_gate.pass())
        return;
    MainState& s = m_state;
    if (s.editMode != MainState::Browsing || !s.resultShown || !s.db)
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

    const qint64 id = s.recId;
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries.append(list->item(i)->text());
    BusyGuard busy(m_window);
    const ItemRemover::Result result = ItemRemover::remove(*s.db, id, entries, s.dataPath);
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
    Q_EMIT searchRequested();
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
