#pragma once

#include "common/BrowseUi.h"
#include "store/model/FieldTable.h"

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QKeyEvent;
class QListWidget;
class Collection;
class EditMode;

// The F5 pick list: the words of one field's dictionary, floating
// under the field's box while an item is added or modified.
class DictionaryPickList : public QObject {
    Q_OBJECT
public:
    // Field numbers 0 (the name) to 9 (the description).
    static constexpr int Fields = FieldTable::DictionaryFields;

    // Makes the list on the browse page, hidden.
    DictionaryPickList(const Collection& collection, const EditMode& mode, const ItemPanelUi& item,
                       QAbstractButton* saveButton, QWidget* page, QObject* parent);

    QListWidget* list() const { return m_list; }
    // The item box of a field number, or null.
    QWidget* fieldBox(int field) const;
    // The field number the list was opened for; -1 when none.
    int field() const { return m_field; }

    // The words of a dictionary text: one per line, empty lines left out,
    // taken as typed.
    static QStringList words(const QString& text);

    // F5 in a field box: shows the list under the box, or hides it.
    void showListdw(int field, QWidget* box = nullptr);
    // A word chosen (double-click or Space): inserted at the box's caret.
    void choose();
    // Hidden without a choice (F5 in the list, Esc): the focus back to the box.
    void close();
    // Key released anywhere in the window; true when it was for the list.
    bool keyReleased(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hide();
    void rememberCaret();
    void insertWord(const QString& word);
    void focusBox();
    QWidget* tagBox() const;

    const Collection& m_collection;
    const EditMode& m_mode;
    ItemPanelUi m_item;
    QAbstractButton* m_saveButton;
    QListWidget* m_list;
    // The list as a plain widget and its viewport: events still reach them
    // while the page takes the list down, when it is no list any more.
    QWidget* m_widget;
    QObject* m_viewport;
    int m_field = -1;
    QPointer<QWidget> m_box;
    // The box's caret and selection when the list took the focus (a line box
    // drops its selection when it loses the focus).
    int m_anchor = 0;
    int m_position = 0;
    bool m_hiding = false;
};
