/*
 * Maps nodes of the category tree to 1-based depth-first positions and back by walking the whole
 * tree with QTreeWidgetItemIterator, which visits a parent before its children. nodeAt and indexOf
 * therefore agree for every node, and each call costs one walk of the tree.
 */
#include "categories/CategoryNodes.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace CategoryNodes {

QTreeWidgetItem* nodeAt(const QTreeWidget* tree, int index)
{
    if (index < 1)
        return nullptr;
    int n = 0;
    // The iterator needs a non-const tree, but the walk only reads it.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if (++n == index)
            return *it;
    return nullptr;
}

int nodeCount(const QTreeWidget* tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        ++n;
    return n;
}

int indexOf(const QTreeWidget* tree, const QTreeWidgetItem* node)
{
    if (!node)
        return 0;
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        ++n;
        if (*it == node)
            return n;
    }
    return 0;
}

QTreeWidgetItem* selectedNode(const QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

NodeKey::Check keyOf(const QTreeWidgetItem* node, NodeKey* key)
{
    return NodeKey::parse(node->data(0, KeyRole).toString(), key);
}

} // namespace CategoryNodes
