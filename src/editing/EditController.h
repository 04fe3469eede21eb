#pragma once

#include "common/BrowseUi.h"
#include "common/Messages.h"
#include "store/model/Item.h"
#include "store/model/ItemSave.h"

#include <QObject>

class AccessGate;
class Collection;
class EditMode;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class ShownResult;
struct Services;

// The item panel as editor: add, modify and cancel, save and delete, the
// live quantity check and the small behaviours of the item fields. Each
// command passes the administrator gate inside its handler.
class EditController : public QObject {
    Q_OBJECT
public:
    EditController(const Services& services, Collection& collection, ShownResult& result,
                   EditMode& mode, AccessGate& gate, const BrowseUi& page, QLabel* title,
                   QWidget* window, QObject* parent);

    void add();
    void modify();
    void cancel();
    void save();
    void remove();

    // The dictionary field number of an item box (0 to 9), -1 for none.
    int dictionaryField(const QObject* box) const;

Q_SIGNALS:
    // Choose an entry of a search list, running the list's own reaction.
    void entryRequested(QComboBox* combo, int index);
    // Show one item by its id (GotoID).
    void itemRequested(qint64 id);
    // Load the window again (FormReLoad).
    void reloadRequested();
    // Open the settings page as its button does.
    void settingsPageRequested();
    // F5 released in an item box while adding or modifying (ShowListdw).
    void dictionaryRequested(int field, QWidget* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool editing() const;
    // The role (on a server) and the administrator gate (on a file) allow writing.
    bool mayWrite();
    // The request saves the edit as a new item, with copies of its files.
    void asNewItem(ItemSave* request) const;
    static QString boxText(const QWidget* box);
    void showEditPanel();
    void onQuantityChanged();
    void onCategoryTextChanged(QLineEdit* box);
    int categoryLevel(const QObject* box) const;
    void categoryBoxFocused(int level, bool withMessage);
    void saveFailed(const QString& errorText, const QString& description);
    void showBusy(bool shown);

    const Services& m_services;
    Collection& m_collection;
    ShownResult& m_result;
    EditMode& m_mode;
    AccessGate& m_gate;
    BrowseUi m_page;
    QLabel* m_title;
    QWidget* m_window;
    Messages m_messages;
    bool m_checkingQuantity = false;
    // The item as it was read when modifying began.
    Item m_original;
    qint64 m_originalVersion = 0; // on a server
};
