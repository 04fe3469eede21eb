#pragma once

#include "common/Messages.h"
#include "common/SettingsUi.h"

#include <QObject>

class Collection;
class QTreeWidgetItem;
struct NodeKey;
struct Services;

// The category tree of the settings page: LoadTree, node keys, the node
// click that fills the level boxes, and the expanding hint label.
class CategoryTreeController : public QObject {
    Q_OBJECT
public:
    CategoryTreeController(const Services& services, Collection& collection, const SettingsUi& page,
                           QObject* parent);

    // Reads the categories again and rebuilds the tree; selects the node at
    // a 1-based index (0 or an index past the end selects nothing).
    void loadTree(int index);
    // The key check of a node; shows its message when the key is bad.
    bool checkKey(const QTreeWidgetItem* node, NodeKey* key) const;
    // The node click: fills the level boxes from the selected node.
    void nodeClicked();
    void expandAll();

    // Level boxes and choices back to their neutral state.
    void neutralBoxes();
    static QString neutralText(int level);

private:
    Collection& m_collection;
    SettingsUi m_page;
    Messages m_messages;
};
