#include "browse/ItemViewController.h"

#include "browse/SearchController.h"
#include "common/AppInfo.h"
#include "common/BusyGuard.h"
#include "common/ClickLabel.h"
#include "common/CommandState.h"
#include "common/DateText.h"
#include "common/FieldLook.h"
#include "common/MainState.h"
#include "common/NumberText.h"
#include "platform/DialogService.h"
#include "platform/Services.h"
#include "store/FieldTable.h"
#include "store/Item.h"
#include "store/RecordSet.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

ItemViewController::ItemViewController(const Services& services, MainState& state,
                                       const BrowseUi& page, QLabel* title, QWidget* window,
                                       QObject* parent)
    : QObject(parent), m_services(services), m_state(state), m_page(page), m_title(title),
      m_window(window), m_messages(services.dialogs)
{
    connect(m_page.commands.xpButton1, &QAbstractButton::clicked, this,
            &ItemViewController::previous);
    connect(m_page.commands.xpButton3, &QAbstractButton::clicked, this, &ItemViewController::next);
    connect(m_page.commands.xpButton2, &QAbstractButton::clicked, this, &ItemViewController::goTo);
}

QString ItemViewController::displayDate(const QString& stored)
{
    return DateText::shown(stored);
}

void ItemViewController::reset0()
{
    MainState& s = m_state;
    const BrowseUi& ui = m_page;
    s.editMode = MainState::Browsing;

    QLabel* title = m_title;
    title->setText(QStringLiteral("=== 查看藏品数据资料 ==="));
    FieldLook::setTextColor(title, AppInfo::titleBlue());

    s.fl1Index = ui.search.combo1->currentIndex();
    s.fl2Index = ui.search.combo2->currentIndex();
    s.fl3Index = ui.search.combo3->currentIndex();
    ui.search.combo4->setEnabled(true);
    s.fieldIndex = ui.search.combo4->currentIndex();
    s.keyWord = SearchController::keywordOf(ui.search.text0->text());
    if (s.fieldIndex > 0)
        ui.search.text0->setEnabled(true);
    ui.search.combo5->setEnabled(true);

    ui.status.label8->setText(QStringLiteral("-"));
    ui.status.label10->setText(QStringLiteral("-"));

    for (QLineEdit* field : ui.item.lineFields()) {
        field->clear();
        FieldLook::lock(field, true, AppInfo::fieldColor());
    }
    ui.item.text11->clear();
    FieldLook::lock(ui.item.text11, true, AppInfo::fieldColor());

    FieldLook::setBackground(ui.attach.picture0, AppInfo::fieldColor());
    FieldLook::setBackground(ui.attach.list1, AppInfo::fieldColor());
    Q_EMIT viewCleared();
    ui.attach.image1->hide();
    ui.attach.image2->hide();
    ui.attach.image6->hide();

    s.resultShown = false;
    s.fjText.clear();
    CommandState::apply(ui.commands, s);
}

bool ItemViewController::showRow()
{
    MainState& s = m_state;
    const BrowseUi& ui = m_page;
    if (!s.rs)
        return false;
    Item item;
    StoreError error;
    if (!s.rs->readItem(&item, &error)) {
        m_messages.show(QStringLiteral("查看藏品数据时出现错误：") + error.description(),
                        dlg::Icon::Exclamation);
        return false;
    }
    s.recId = item.id;
    for (const Field& field : FieldTable::fields()) {
        if (field.widget.isEmpty())
            continue;
        QString shown = item.text(field);
        if (field.kind == Field::Kind::Date)
            shown = displayDate(shown);
        else if (field.kind == Field::Kind::Category)
            shown = s.flName.name(item.*field.number);
        QWidget* box = ui.picture1->findChild<QWidget*>(field.widget);
        if (auto* line = qobject_cast<QLineEdit*>(box))
            line->setText(shown);
        else if (auto* text = qobject_cast<QPlainTextEdit*>(box))
            text->setPlainText(shown);
    }
    s.fjText = item.fj;
    CommandState::apply(ui.commands, s);
    Q_EMIT itemShown();
    return true;
}

void ItemViewController::showResult()
{
    MainState& s = m_state;
    s.resultShown = true;
    CommandState::apply(m_page.commands, s);
    // The set knows its count from the start, even when it holds only the
    // ids around the row on show.
    s.recCount = s.rs->recordCount();
    s.recNo = s.rs->position() + 1;
    m_page.status.label8->setText(QString::number(s.recCount));
    m_page.status.label10->setText(QString::number(s.recNo));
    showRow();
}

void ItemViewController::showStatus()
{
    m_page.status.label10->setText(QString::number(m_state.recNo));
}

void ItemViewController::previous()
{
    MainState& s = m_state;
    if (!s.rs || s.rs->isEmpty())
        return;
    BusyGuard busy(m_window);
    s.rs->movePrevious();
    if (s.rs->bof()) {
        s.rs->moveLast();
        s.recNo = s.recCount;
    } else {
        s.recNo -= 1;
    }
    showStatus();
    busy.release();
    showRow();
}

void ItemViewController::next()
{
    MainState& s = m_state;
    if (!s.rs || s.rs->isEmpty())
        return;
    BusyGuard busy(m_window);
    s.rs->moveNext();
    if (s.rs->eof()) {
        s.rs->moveFirst();
        s.recNo = 1;
    } else {
        s.recNo += 1;
    }
    showStatus();
    busy.release();
    showRow();
}

void ItemViewController::goTo()
{
    MainState& s = m_state;
    if (!s.rs || s.rs->isEmpty())
        return;
    const QString count = QString::number(s.recCount);
    const QString prompt = QStringLiteral("请输入 1 到 %1 之间的整数。\n(包括1或%1)").arg(count);
    const QString retry = QStringLiteral("请输入 1 到 %1 之间的整数！").arg(count);
    while (true) {
        const QString answer =
            m_services.dialogs->input(prompt, QStringLiteral("指定当前检索结果记录号"), QString())
                .trimmed();
        if (answer.isEmpty()) {
            m_messages.show(QStringLiteral("“指定检索结果记录号”为空或已经取消！"),
                            dlg::Icon::Critical);
            return;
        }
        if (!NumberText::isNumber(answer) || answer.contains(QLatin1Char('.')) ||
            answer.contains(QLatin1Char('-'))) {
            m_messages.show(retry, dlg::Icon::Exclamation);
            continue;
        }
        if (answer.size() >= 9) {
            m_messages.show(QStringLiteral("最多只允许输入8位整数字符！"), dlg::Icon::Exclamation);
            continue;
        }
        qint32 n = 0;
        if (!NumberText::toWhole(answer, &n, nullptr) || n > s.recCount || n < 1) {
            m_messages.show(retry, dlg::Icon::Exclamation);
            continue;
        }
        gotoIndex(n);
        return;
    }
}

void ItemViewController::gotoIndex(int n)
{
    MainState& s = m_state;
    if (!s.rs || s.rs->isEmpty())
        return;
    BusyGuard busy(m_window);
    s.rs->moveFirst();
    s.recNo = 1;
    s.rs->move(qint64(n) - 1);
    if (s.rs->eof() || s.rs->bof()) {
        s.rs->moveFirst();
        s.recNo = 1;
    } else {
        s.recNo = n;
    }
    showStatus();
    busy.release();
    showRow();
}
