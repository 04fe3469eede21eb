/*
 * Ties the settings page's dictionary frame to the collection. A row of the field list is also a
 * dictionary field number. Clicking a row, or moving to it with the keys while the list has the
 * focus, loads that field's stored words into the words box with LF line ends and unlocks the box.
 * save asks first, then turns the text back to CR LF and writes it through the collection's
 * writer. Losing the current row, or a call to reload, clears and locks the box again.
 */
#include "editing/DictionaryEditor.h"

#include "common/AppInfo.h"
#include "common/FieldLook.h"
#include "editing/EditingLog.h"
#include "platform/Services.h"
#include "store/collection/Collection.h"
#include "store/collection/CollectionWriter.h"
#include "store/database/DictionaryTable.h"
#include "store/model/FieldTable.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

// The count of dictionary fields; every row index is checked against it before it is used as a
// field number.
constexpr int Fields = FieldTable::DictionaryFields;

} // namespace

DictionaryEditor::DictionaryEditor(const Services& services, Collection& collection,
                                   const SettingsUi& page, QObject* parent)
    : QObject(parent), m_collection(collection), m_page(page), m_messages(services.dialogs)
{
    QListWidget* list = m_page.dictionaryFieldList;
    connect(list, &QListWidget::itemClicked, this, &DictionaryEditor::fieldClicked);
    // Stepping through the list with the keys shows each field's words too.
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 comes from clearing the list, as reload does. A row change made while the list
        // lacks the focus loads no words.
        if (row < 0)
            lockText();
        else if (m_page.dictionaryFieldList->hasFocus())
            showField(row, false);
    });
    connect(m_page.saveDictionaryButton, &QAbstractButton::clicked, this, &DictionaryEditor::save);
}

QString DictionaryEditor::storedText(const QString& typed)
{
    // Normalising first means any mix of CR, LF and CR LF in the box ends up as exactly one CR LF
    // per line break, never CR CR LF.
    QString text = shownText(typed);
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

QString DictionaryEditor::shownText(const QString& stored)
{
    QString text = stored;
    // CR LF goes first so that it becomes a single LF; a lone CR left after that also becomes LF.
    // For example "a\r\nb\rc" shows as the three lines a, b and c.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void DictionaryEditor::fieldClicked()
{
    QListWidget* list = m_page.dictionaryFieldList;
    const int row = list->currentRow();
    // A current row whose item is not selected, as after clearSelection, shows nothing.
    if (row < 0 || !list->item(row)->isSelected())
        return;
    showField(row, true);
}

void DictionaryEditor::showField(int field, bool focus)
{
    if (field < 0 || field >= Fields)
        return;
    QPlainTextEdit* text = m_page.dictionaryWordsEdit;
    text->setPlainText(shownText(m_collection.dictionaryText(field)));
    // The box is unlocked on white; lockText locks it again in the application's field colour.
    FieldLook::lock(text, false, QColor(255, 255, 255));
    if (focus)
        text->setFocus(Qt::OtherFocusReason);
}

void DictionaryEditor::lockText()
{
    FieldLook::lock(m_page.dictionaryWordsEdit, true, AppInfo::fieldColor());
}

void DictionaryEditor::save()
{
    QListWidget* list = m_page.dictionaryFieldList;
    const int field = list->currentRow();
    // This is the same current-and-selected test that fieldClicked makes, so only a field the user
    // has chosen can be written.
    if (field < 0 || field >= Fields || !list->item(field)->isSelected()) {
        m_messages.show(QStringLiteral("错误：没有选择字段！"), dlg::Icon::Critical);
        return;
    }
    const QString name = list->item(field)->text();
    if (m_messages.show(QStringLiteral("您要保存当前字段【%1】的数据词典内容吗？").arg(name),
                        dlg::Icon::Question, dlg::Buttons::YesNo) != dlg::Button::Yes)
        return;

    // The collection reads the words again once they are written, so the
    // next F5 shows what is stored.
    const QString text = storedText(m_page.dictionaryWordsEdit->toPlainText());
    StoreError error;
    if (m_collection.writer().writeDictionary(field, text, &error)) {
        m_messages.show(QStringLiteral("保存当前字段【%1】的数据词典内容完成！").arg(name),
                        dlg::Icon::Information);
        return;
    }
    // A deleted row gets its own message; any other store error has its description appended after
    // the field name.
    if (error.isRowDeleted())
        m_messages.show(QStringLiteral("错误：数据库没有记录！"), dlg::Icon::Critical);
    else
        m_messages.show(QStringLiteral("保存当前字段【%1】的数据词典内容时出现错误：").arg(name) +
                            error.description(),
                        dlg::Icon::Critical);
}

void DictionaryEditor::reload()
{
    m_page.dictionaryWordsEdit->clear();
    m_page.dictionaryFieldList->clearSelection();
    m_page.dictionaryFieldList->setCurrentRow(-1);
    lockText();
}
