/*
 * Drives the browse page's item panel from a SearchResults object. The previous, next and go-to
 * buttons move through the results, and the results' signals repaint the fields and the count and
 * position labels. On resultsChanged the panel is either emptied or the current row is read, while
 * currentChanged copies the current item's fields into the matching boxes. Each move runs under a
 * BusyGuard on the window, which is released before moved shows any error through the dialog
 * service. reset0 puts the edit mode back to browsing and restores the title and search bar before
 * emptying the panel.
 */
#include "browse/ItemViewController.h"

#include "browse/SearchController.h"
#include "browse/SearchResults.h"
#include "common/AppInfo.h"
#include "common/BusyGuard.h"
#include "common/ClickLabel.h"
#include "common/DateText.h"
#include "common/EditMode.h"
#include "common/FieldLook.h"
#include "common/NumberText.h"
#include "platform/DialogService.h"
#include "platform/Services.h"
#include "store/collection/Collection.h"
#include "store/model/FieldTable.h"
#include "store/model/Item.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

ItemViewController::ItemViewController(const Services& services, const Collection& collection,
                                       SearchResults& results, EditMode& mode, const BrowseUi& page,
                                       QLabel* title, QWidget* window, QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_results(results),
      m_mode(mode), m_page(page), m_title(title), m_window(window), m_messages(services.dialogs)
{
    // The three command buttons drive navigation, and the two SearchResults signals are the only
    // way the panel gets filled or its status updated.
    connect(m_page.commands.previousButton, &QAbstractButton::clicked, this,
            &ItemViewController::previous);
    connect(m_page.commands.nextButton, &QAbstractButton::clicked, this, &ItemViewController::next);
    connect(m_page.commands.goToButton, &QAbstractButton::clicked, this, &ItemViewController::goTo);
    connect(&m_results, &SearchResults::resultsChanged, this,
            &ItemViewController::onResultsChanged);
    connect(&m_results, &SearchResults::currentChanged, this, &ItemViewController::showCurrent);
}

QString ItemViewController::displayDate(const QString& stored)
{
    return DateText::shown(stored);
}

void ItemViewController::reset0()
{
    const BrowseUi& ui = m_page;
    m_mode.set(EditMode::Browsing);

    QLabel* title = m_title;
    title->setText(QStringLiteral("=== 查看藏品数据资料 ==="));
    FieldLook::setTextColor(title, AppInfo::titleBlue());

    ui.search.fieldCombo->setEnabled(true);
    // The keyword box is re-enabled only when a real field is picked, since entry 0 of the field
    // combo is the no-field placeholder; an index of 0 leaves the box in whatever state it had.
    if (ui.search.fieldCombo->currentIndex() > 0)
        ui.search.keywordEdit->setEnabled(true);
    ui.search.orderCombo->setEnabled(true);
    clearPanel();
}

void ItemViewController::clearPanel()
{
    const BrowseUi& ui = m_page;
    ui.status.countLabel->setText(QStringLiteral("-"));
    ui.status.positionLabel->setText(QStringLiteral("-"));

    // Every line edit of the item area is emptied and locked with the field colour, so no stale
    // value stays visible or editable after the panel is cleared.
    for (QLineEdit* field : ui.item.lines) {
        field->clear();
        FieldLook::lock(field, true, AppInfo::fieldColor());
    }
    ui.item.descriptionEdit->clear();
    FieldLook::lock(ui.item.descriptionEdit, true, AppInfo::fieldColor());

    FieldLook::setBackground(ui.attach.previewFrame, AppInfo::fieldColor());
    FieldLook::setBackground(ui.attach.attachmentList, AppInfo::fieldColor());
    // Emitted after the fields are emptied and before the attachment controls are hidden, so
    // listeners see a panel that is already blank.
    Q_EMIT viewCleared();
    ui.attach.addAttachmentLabel->hide();
    ui.attach.removeAttachmentLabel->hide();
    ui.attach.busyImage->hide();
}

void ItemViewController::onResultsChanged()
{
    if (!m_results.isShown()) {
        // While an item is edited its panel stays as it is.
        if (m_mode.isBrowsing())
            clearPanel();
        else
            showStatus();
        return;
    }
    // The count is written first, and readCurrent then loads the current row; moved refreshes the
    // position and reports a failed read.
    m_page.status.countLabel->setText(QString::number(m_results.count()));
    showStatus();
    StoreError error;
    moved(m_results.readCurrent(&error), error);
}

void ItemViewController::showCurrent()
{
    const BrowseUi& ui = m_page;
    const Item& item = m_results.current();
    // Fields without a box on this page are skipped, and widgets that are neither line nor
    // plain-text edits are left untouched.
    for (const Field& field : FieldTable::fields()) {
        QWidget* box = ui.item.box(field.column);
        if (!box)
            continue;
        QString shown = item.text(field);
        if (field.kind == Field::Kind::Date)
            shown = displayDate(shown);
        else if (field.kind == Field::Kind::Category)
            shown = m_collection.categoryNames().name(item.*field.number);
        if (auto* line = qobject_cast<QLineEdit*>(box))
            line->setText(shown);
        else if (auto* text = qobject_cast<QPlainTextEdit*>(box))
            text->setPlainText(shown);
    }
}

void ItemViewController::showStatus()
{
    // With nothing shown, the position reads "-", matching the count label that clearPanel sets.
    m_page.status.positionLabel->setText(m_results.isShown() ? QString::number(m_results.number())
                                                             : QStringLiteral("-"));
}

void ItemViewController::moved(bool read, const StoreError& error)
{
    showStatus();
    // The status is refreshed whether or not the read worked; the message appears only on failure
    // and carries the store's description.
    if (!read)
        m_messages.show(QStringLiteral("查看藏品数据时出现错误：") + error.description(),
                        dlg::Icon::Exclamation);
}

void ItemViewController::previous()
{
    // Moves are ignored while no result is shown, so the buttons need no enabled-state bookkeeping
    // here.
    if (!m_results.isShown())
        return;
    BusyGuard busy(m_window);
    StoreError error;
    const bool read = m_results.previous(&error);
    // The busy state ends before moved can open a message box, so the dialog is not shown under
    // it.
    busy.release();
    moved(read, error);
}

void ItemViewController::next()
{
    if (!m_results.isShown())
        return;
    BusyGuard busy(m_window);
    StoreError error;
    const bool read = m_results.next(&error);
    busy.release();
    moved(read, error);
}

void ItemViewController::goTo()
{
    if (!m_results.isShown())
        return;
    // The prompt repeats until the answer is valid or empty. For example, with 250 results, "12.5"
    // and "-3" fail the character check, "123456789" fails the length check, "300" fails the range
    // check, and "12" goes to gotoIndex(12).
    const QString count = QString::number(m_results.count());
    const QString prompt = QStringLiteral("请输入 1 到 %1 之间的整数。\n(包括1或%1)").arg(count);
    const QString retry = QStringLiteral("请输入 1 到 %1 之间的整数！").arg(count);
    while (true) {
        const QString answer =
            m_services.dialogs->input(prompt, QStringLiteral("指定当前检索结果记录号"), QString())
                .trimmed();
        // An empty answer, which is also what a cancelled dialog gives here, ends the prompt with
        // a message instead of asking again.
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
        // Nine or more characters are refused before conversion, so any value that reaches toWhole
        // has at most 8 digits (at most 99999999) and fits in a qint32.
        if (answer.size() >= 9) {
            m_messages.show(QStringLiteral("最多只允许输入8位整数字符！"), dlg::Icon::Exclamation);
            continue;
        }
        qint32 n = 0;
        // The range check is inclusive at both ends, from 1 to count.
        if (!NumberText::toWhole(answer, &n, nullptr) || n > m_results.count() || n < 1) {
            m_messages.show(retry, dlg::Icon::Exclamation);
            continue;
        }
        gotoIndex(n);
        return;
    }
}

void ItemViewController::gotoIndex(int n)
{
    // The check is repeated here because gotoIndex is public and can be called without going
    // through goTo.
    if (!m_results.isShown())
        return;
    BusyGuard busy(m_window);
    StoreError error;
    const bool read = m_results.goTo(n, &error);
    busy.release();
    moved(read, error);
}
