/*
 * Builds the settings page's category tree from the collection and fills the three level name
 * boxes when a node is clicked. Each node carries a key from NodeKey::make. nodeClicked parses
 * that key through checkKey to learn the node's level and its parents' ids. It then writes each
 * name into its box, with the id under the "tag" property, where "0" means no category.
 */
#include "categories/CategoryTreeController.h"

#include "categories/CategoriesLog.h"
#include "categories/CategoryNodes.h"

#include "categories/NodeKey.h"
#include "common/AppInfo.h"
#include "common/ClickLabel.h"
#include "common/FieldLook.h"
#include "platform/Services.h"
#include "store/collection/Collection.h"
#include "store/database/CategoryTable.h"

#include <QHash>
#include <QIcon>

#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <array>

namespace {

// Level n shows image n, and image n + 3 while selected.
const QIcon& levelIcon(int level)
{
    // Built once on first use and indexed by level - 1, so the level must be 1 to 3; level 2 loads
    // tree-2.svg, and tree-5.svg while selected.
    static const std::array<QIcon, 3> icons = [] {
        std::array<QIcon, 3> out;
        for (int n = 1; n <= 3; ++n) {
            out[n - 1].addFile(QStringLiteral(":/icons/tree-%1.svg").arg(n), QSize(16, 16),
                               QIcon::Normal);
            out[n - 1].addFile(QStringLiteral(":/icons/tree-%1.svg").arg(n + 3), QSize(16, 16),
                               QIcon::Selected);
        }
        return out;
    }();
    return icons[level - 1];
}

QTreeWidgetItem* makeNode(const Category& c)
{
    auto* node = new QTreeWidgetItem();
    // Editable, so a label can be edited in place.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    node->setData(0, Qt::DisplayRole, c.name);
    node->setData(0, Qt::DecorationRole, levelIcon(c.level()));
    // Parsing reads the level from this text: fis1 and fis2 both "0" give level 1, only fis2 "0"
    // gives level 2, and anything else gives level 3; e.g. "3-0-12" is level 2.
    node->setData(0, CategoryNodes::KeyRole, NodeKey::make(c.fis1, c.fis2, c.id));
    return node;
}

} // namespace

CategoryTreeController::CategoryTreeController(const Services& services, Collection& collection,
                                               const SettingsUi& page, QObject* parent)
    : QObject(parent), m_collection(collection), m_page(page), m_messages(services.dialogs)
{
    QTreeWidget* tree = m_page.categoryTree;
    connect(tree, &QTreeWidget::itemClicked, this, &CategoryTreeController::nodeClicked);
    connect(m_page.renameHintLabel, &ClickLabel::clicked, this, &CategoryTreeController::expandAll);
    connect(m_page.renameHintLabel, &ClickLabel::hovered, this,
            [this] { m_page.renameHintLabel->setToolTip(m_page.renameHintLabel->text()); });
    neutralBoxes();
}

QString CategoryTreeController::neutralText(int level)
{
    return QStringLiteral("%1级分类名称").arg(level);
}

void CategoryTreeController::neutralBoxes()
{
    for (int n = 1; n <= 3; ++n) {
        QRadioButton* option = m_page.levelOptions[n];
        option->setChecked(false);
        QLineEdit* box = m_page.levelNameEdits[n];
        // Blocked so the neutral text fires no textChanged, which LevelBoxController would
        // otherwise check for refused characters.
        box->blockSignals(true);
        box->setText(neutralText(n));
        box->blockSignals(false);
        box->setProperty("tag", QStringLiteral("0"));
        FieldLook::setBase(box, AppInfo::fieldColor());
        box->setEnabled(false);
    }
}

void CategoryTreeController::loadTree(int index)
{
    QTreeWidget* tree = m_page.categoryTree;
    // One read serves the name table and the tree.
    StoreError error;
    // A failed read is only logged, and the tree is then built from the categories the collection
    // already holds; a closed collection is not read at all.
    if (m_collection.isOpen() && !m_collection.readCategories(&error))
        qCWarning(lcCategories) << "categories not read for the tree:" << error.description();
    QList<Category> rows = m_collection.categories();
    neutralBoxes();

    // Siblings in pid order under their parent's id: level 1 under 0, level 2
    // under its level-1 id, level 3 under its level-2 id (and level-1 id).
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Category& a, const Category& b) { return a.pid < b.pid; });
    // The groups hold pointers into rows, which stay valid until rows goes away at the end; the
    // stable sort keeps rows of equal pid in their read order.
    QHash<qint64, QList<const Category*>> level2;
    QHash<qint64, QList<const Category*>> level3;
    QList<const Category*> level1;
    for (const Category& c : rows) {
        if (c.level() == 1)
            level1.append(&c);
        else if (c.level() == 2)
            level2[c.fis1].append(&c);
        else
            level3[c.fis2].append(&c);
    }

    // Depth first; a row whose parent is missing is never reached.
    QList<QTreeWidgetItem*> top;
    top.reserve(level1.size());
    for (const Category* a : level1) {
        QTreeWidgetItem* nodeA = makeNode(*a);
        QList<QTreeWidgetItem*> children;
        for (const Category* b : level2.value(a->id)) {
            QTreeWidgetItem* nodeB = makeNode(*b);
            QList<QTreeWidgetItem*> grandchildren;
            // A level-3 row is placed only when its fis1 also matches this level-1 node.
            for (const Category* c : level3.value(b->id))
                if (c->fis1 == a->id)
                    grandchildren.append(makeNode(*c));
            nodeB->addChildren(grandchildren);
            children.append(nodeB);
        }
        nodeA->addChildren(children);
        top.append(nodeA);
    }
    // Painting stops while nodes are cleared, added and expanded, so the tree repaints once.
    tree->setUpdatesEnabled(false);
    tree->clear();
    tree->addTopLevelItems(top);
    expandAll();
    tree->setUpdatesEnabled(true);
    // Cleared first, so nothing is selected when index is 0 or past the last node.
    tree->setCurrentItem(nullptr);
    tree->clearSelection();
    if (index > 0) {
        if (QTreeWidgetItem* node = CategoryNodes::nodeAt(tree, index)) {
            tree->setCurrentItem(node);
            node->setSelected(true);
            tree->setFocus();
        }
    }
}

bool CategoryTreeController::checkKey(const QTreeWidgetItem* node, NodeKey* key) const
{
    const NodeKey::Check check = CategoryNodes::keyOf(node, key);
    if (check == NodeKey::Check::Ok)
        return true;
    // Example: the key "3-12" splits into two parts, fails as Malformed and shows that check's
    // message.
    m_messages.show(NodeKey::message(check), dlg::Icon::Critical);
    return false;
}

void CategoryTreeController::expandAll()
{
    m_page.categoryTree->expandAll();
}

void CategoryTreeController::nodeClicked()
{
    QTreeWidget* tree = m_page.categoryTree;
    // An empty tree or no current item leaves the boxes as they are.
    if (tree->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* node = tree->currentItem();
    if (!node)
        return;
    NodeKey key;
    if (!checkKey(node, &key))
        return;
    // Reset only after the key checks out, so a bad key changes no box.
    neutralBoxes();
    auto fill = [this](int box, qint64 id) {
        QLineEdit* edit = m_page.levelNameEdits[box];
        edit->blockSignals(true);
        edit->setText(m_collection.categoryNames().name(id));
        edit->blockSignals(false);
        // The tag keeps the id as text, e.g. "12".
        edit->setProperty("tag", QString::number(id));
    };
    if (key.level == 1) {
        fill(1, key.id);
    } else if (key.level == 2) {
        fill(1, key.fis1);
        fill(2, key.id);
    } else {
        // Level 3: box 1 gets the grandparent from fis1 and box 2 the parent from fis2.
        fill(1, key.fis1);
        fill(2, key.fis2);
        fill(3, key.id);
    }
}
