#pragma once

#include "categories/NodeKey.h"

#include <Qt>

class QTreeWidget;
class QTreeWidgetItem;

// Finding nodes of the category tree: depth-first 1-based indexes, the
// selection and the key a node carries.
namespace CategoryNodes {

constexpr int KeyRole = Qt::UserRole + 1;

// The node at a 1-based depth-first index, or null.
QTreeWidgetItem* nodeAt(const QTreeWidget* tree, int index);
int nodeCount(const QTreeWidget* tree);
// The 1-based depth-first index of a node, 0 when it is not in the tree.
int indexOf(const QTreeWidget* tree, const QTreeWidgetItem* node);
// The selected node, or null.
QTreeWidgetItem* selectedNode(const QTreeWidget* tree);
// The node's key and its check.
NodeKey::Check keyOf(const QTreeWidgetItem* node, NodeKey* key);

} // namespace CategoryNodes
