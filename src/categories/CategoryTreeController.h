#pragma once

#include "common/Messages.h"
#include "common/SettingsUi.h"

#include <QObject>

class QTreeWidgetItem;
struct MainState;
struct NodeKey;
struct Services;

// The category tree of the settings page: LoadTree, node keys, the node
// click that fills the level boxes, and the expanding hint label.
class CategoryTreeController : public QObject {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole + 1;

    CategoryTreeController(const Services& services, MainState& state, const SettingsUi& page,
                           QObject* parent);

    // Rebuilds FlName and the tree; selects the node at a 1-based index
    // (0 or an index past the end selects nothing).
    void loadTree(int index);
    // The node at a 1-based depth-first index, or null.
    QTreeWidgetItem* nodeAt(int index) const;
    int nodeCount() const;
    // The 1-based depth-first index of a node, 0 when it is not in the tree.
    int indexOf(const QTreeWidgetItem* node) const;
    // The selected node, or null.
    QTreeWidgetItem* selectedNode() const;
    // The key check of a node; shows its message when the key is bad.
    bool checkKey(const QTreeWidgetItem* node, NodeKey* key) const;
    // The node click: fills the level boxes from the selected node.
    void nodeClicked();
    void expandAll();

    // Level boxes and choices back to their neutral state.
    void neutralBoxes();
    static QString neutralText(int level);

private:
    MainState& m_state;
    SettingsUi m_page;
    Messages m_messages;
};
