#pragma once

#include "common/Messages.h"
#include "common/SettingsUi.h"

#include <QObject>

class Collection;
class LabelEditDelegate;
class QModelIndex;
class QTreeWidgetItem;
struct NodeKey;
struct Services;

// The commands that change table fl: add, rename by editing a node's label,
// delete and move up or down among the siblings. Each ends by rebuilding the
// tree.
class CategoryEditor : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxNameLength = 25;

    CategoryEditor(const Services& services, Collection& collection, const SettingsUi& page,
                   QObject* parent);

    void add();
    // The label edit of the node at a 1-based index ended with text.
    void rename(int index, const QString& oldName, const QString& text);
    void remove();
    // up = true: towards the first sibling.
    void move(bool up);

    // Characters, as the user counts them.
    static int nameLength(const QString& name);

Q_SIGNALS:
    // The tree is to be built again, selecting the node at a 1-based index (0: none).
    void treeReloadRequested(int index);

private:
    bool checkKey(const QTreeWidgetItem* node, NodeKey* key) const;
    void onLabelEdited(const QModelIndex& index, const QString& text);
    void show(const QString& text, dlg::Icon icon) const;
    dlg::Button ask(const QString& text, dlg::Buttons buttons) const;

    Collection& m_collection;
    SettingsUi m_page;
    Messages m_messages;
    LabelEditDelegate* m_delegate = nullptr;
    // A command is running (its boxes may let a finished label edit through).
    bool m_busy = false;
};
