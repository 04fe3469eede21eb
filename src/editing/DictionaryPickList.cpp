/*
 * Runs the floating F5 word list for the item panel. showListdw fills a list on the page with one
 * field's dictionary words, places it under or above the field's box, remembers the box's caret
 * and selection, and moves the focus into the list. Space or a double-click replaces the
 * remembered selection with the selected word. F5 in the list or Esc closes it without a choice,
 * and any focus loss other than a window or popup switch hides it. The field number and a guarded
 * pointer to the box carry over from opening to choosing.
 */
#include "editing/DictionaryPickList.h"

#include "common/EditMode.h"
#include "store/collection/Collection.h"
#include "store/model/FieldTable.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace {

// The list's height in pixels when the page has room; showListdw may shrink it.
constexpr int ListHeight = 130;

} // namespace

DictionaryPickList::DictionaryPickList(const Collection& collection, const EditMode& mode,
                                       const ItemPanelUi& item, QAbstractButton* saveButton,
                                       QWidget* page, QObject* parent)
    : QObject(parent), m_collection(collection), m_mode(mode), m_item(item),
      m_saveButton(saveButton), m_list(new QListWidget(page)), m_widget(m_list),
      m_viewport(m_list->viewport())
{
    m_list->setObjectName(QStringLiteral("List3"));
    m_list->setAccessibleName(QStringLiteral("数据词典"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->resize(m_list->width(), ListHeight);
    m_list->hide();
    // Key and focus events arrive at the list itself, but double-clicks arrive at its viewport, so
    // both are filtered.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
}

QWidget* DictionaryPickList::fieldBox(int field) const
{
    const Field* f = FieldTable::byDictionary(field);
    return f ? m_item.box(f->column) : nullptr;
}

QStringList DictionaryPickList::words(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // CR LF is tried before CR so that no empty word appears between the two characters; blank
    // lines are dropped, and words keep their spaces.
    return text.split(lineBreak, Qt::SkipEmptyParts);
}

void DictionaryPickList::showListdw(int field, QWidget* box)
{
    // F5 does nothing while browsing.
    if (!m_mode.isEditing()) {
        hide();
        return;
    }
    if (m_list->isVisible()) {
        hide();
        return;
    }
    if (!box)
        box = fieldBox(field);
    if (!box || field < 0 || field >= Fields)
        return;

    m_list->clear();
    m_list->addItems(words(m_collection.dictionaryText(field)));

    // Directly under the box, as wide as the box. Where the page ends first
    // (under the description box) it opens above the box instead.
    QWidget* page = m_list->parentWidget();
    const QPoint boxTop = page->mapFromGlobal(box->mapToGlobal(QPoint(0, 0)));
    int top = boxTop.y() + box->height();
    int height = ListHeight;
    // Example: a 400-pixel page with a box from 100 to 350 leaves 50 pixels below and 100 above.
    // 130 fits on neither side, so the larger side above is used: top 0, height 100. If 130 had
    // fitted above, the list would open right above the box instead.
    if (top + height > page->height()) {
        const int roomBelow = page->height() - top;
        const int roomAbove = boxTop.y();
        if (roomAbove >= height) {
            top = boxTop.y() - height;
        } else if (roomAbove > roomBelow) {
            top = 0;
            height = roomAbove;
        } else {
            height = roomBelow;
        }
    }
    m_list->setGeometry(boxTop.x(), top, box->width(), height);

    m_field = field;
    m_box = box;
    // This must run before the list takes the focus below, while the box still has its selection.
    rememberCaret();
    m_list->show();
    m_list->raise();
    // Row 0 is made current so that Space can choose at once. An empty dictionary leaves no row,
    // and choose then moves on to the save button.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    m_list->setFocus(Qt::OtherFocusReason);
}

void DictionaryPickList::rememberCaret()
{
    if (auto* line = qobject_cast<QLineEdit*>(m_box.data())) {
        m_position = line->cursorPosition();
        m_anchor = m_position;
        if (line->hasSelectedText()) {
            const int start = line->selectionStart();
            const int end = start + int(line->selectedText().size());
            // QLineEdit gives only the cursor and the selection start, so the anchor is the other
            // end of the selection. For example, cursor 2 with start 2 and 3 characters selected
            // gives anchor 5.
            m_anchor = m_position == start ? end : start;
        }
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(m_box.data())) {
        const QTextCursor cursor = text->textCursor();
        m_anchor = cursor.anchor();
        m_position = cursor.position();
    }
}

void DictionaryPickList::insertWord(const QString& word)
{
    if (auto* line = qobject_cast<QLineEdit*>(m_box.data())) {
        // The length may be negative: anchor 5 with position 2 selects 3 characters backwards, and
        // insert replaces them with the word.
        line->setSelection(m_anchor, m_position - m_anchor);
        line->insert(word);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(m_box.data())) {
        QTextCursor cursor = text->textCursor();
        // The last valid position is characterCount minus one, because the document counts a
        // closing paragraph separator; both remembered ends are clamped into 0 to that position.
        const int end = int(text->document()->characterCount()) - 1;
        cursor.setPosition(qBound(0, m_anchor, end));
        cursor.setPosition(qBound(0, m_position, end), QTextCursor::KeepAnchor);
        cursor.insertText(word);
        text->setTextCursor(cursor);
    }
}

void DictionaryPickList::choose()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    QWidget* box = tagBox();
    if (!box || selected.isEmpty()) {
        // Nothing to insert: on to the save button.
        hide();
        if (m_saveButton)
            m_saveButton->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString word = selected.constFirst()->text();
    hide();
    insertWord(word);
    focusBox();
}

void DictionaryPickList::close()
{
    hide();
    focusBox();
}

bool DictionaryPickList::keyReleased(QKeyEvent* event)
{
    // Only a fresh Esc release while the list shows is taken; true tells the caller that the key
    // is used up.
    if (event->key() != Qt::Key_Escape || event->isAutoRepeat() || !m_widget->isVisible())
        return false;
    close();
    return true;
}

QWidget* DictionaryPickList::tagBox() const
{
    // Null when no field has been opened, or when the box has been destroyed and the QPointer has
    // cleared itself.
    return m_field >= 0 && m_field < Fields ? m_box.data() : nullptr;
}

void DictionaryPickList::focusBox()
{
    if (QWidget* box = tagBox())
        box->setFocus(Qt::OtherFocusReason);
    else if (m_saveButton)
        m_saveButton->setFocus(Qt::OtherFocusReason);
}

void DictionaryPickList::hide()
{
    if (!m_widget->isVisible())
        return;
    // Hiding the focused list sends it a FocusOut; m_hiding lets the filter ignore that event.
    m_hiding = true;
    m_widget->hide();
    m_hiding = false;
}

bool DictionaryPickList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Only unmodified, non-repeating releases act, so Shift+Space or a held key passes
            // through to the list.
            if (key->isAutoRepeat() || key->modifiers() != Qt::NoModifier)
                break;
            if (key->key() == Qt::Key_Space) {
                choose();
                return true;
            }
            if (key->key() == Qt::Key_F5) {
                close();
                return true;
            }
            break;
        }
        case QEvent::FocusOut: {
            // Switching to another program keeps it; any other focus change hides it.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (!m_hiding && reason != Qt::ActiveWindowFocusReason &&
                reason != Qt::PopupFocusReason)
                hide();
            break;
        }
        default:
            break;
        }
    } else if (watched == m_viewport && event->type() == QEvent::MouseButtonDblClick) {
        choose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
