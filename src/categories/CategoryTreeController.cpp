#include "categories/CategoryTreeController.h"

#include "app/AppInfo.h"
#include "app/ClickLabel.h"
#include "app/MainContext.h"
#include "categories/NodeKey.h"
#include "store/CategoryTable.h"

#include <QIcon>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Level n shows image n, and image n + 3 while selected.
QIcon levelIcon(int level)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/tree-%1.svg").arg(level), QSize(16, 16), QIcon::Normal);
    icon.addFile(QStringLiteral(":/icons/tree-%1.svg").arg(level + 3), QSize(16, 16),
                 QIcon::Selected);
    return icon;
}

QTreeWidgetItem* makeNode(const Category& c)
{
    auto* node = new QTreeWidgetItem(QStringList{c.name});
    node->setData(0, CategoryTreeController::KeyRole, NodeKey::make(c.fis1, c.fis2, c.id));
    node->setIcon(0, levelIcon(c.level()));
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

} // namespace

CategoryTreeController::CategoryTreeController(MainContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx)
{
    QTreeWidget* tree = m_ctx.settings.treeView1;
    connect(tree, &QTreeWidget::itemClicked, this, &CategoryTreeController::nodeClicked);
    connect(m_ctx.settings.label33, &ClickLabel::clicked, this,
            &CategoryTreeController::expandAll);
    connect(m_ctx.settings.label33, &ClickLabel::hovered, this,
            [this] { m_ctx.settings.label33->setToolTip(m_ctx.settings.label33->text()); });
    neutralBoxes();
}

QString CategoryTreeController::neutralText(int level)
{
    return QStringLiteral("%1级分类名称").arg(level);
}

void CategoryTreeController::neutralBoxes()
{
    for (int n = 1; n <= 3; ++n) {
        QRadioButton* option = m_ctx.settings.option1[n];
        option->setChecked(false);
        QLineEdit* box = m_ctx.settings.textAddfl[n];
        box->blockSignals(true);
        box->setText(neutralText(n));
        box->blockSignals(false);
        box->setProperty("tag", QStringLiteral("0"));
        QPalette pal = box->palette();
        pal.setColor(QPalette::Base, AppInfo::fieldColor());
        box->setPalette(pal);
        box->setEnabled(false);
    }
}

void CategoryTreeController::rebuildNames()
{
    MainState& s = m_ctx.state;
    s.flName.clear();
    QList<Category> all;
    if (s.db && CategoryTable::all(*s.db, &all, nullptr))
        for (const Category& c : all)
            s.flName.set(c.id, c.name);
}

void CategoryTreeController::loadTree(int index)
{
    MainState& s = m_ctx.state;
    QTreeWidget* tree = m_ctx.settings.treeView1;
    rebuildNames();
    neutralBoxes();
    tree->clear();
    if (s.db) {
        // Depth first, siblings by pid; a row whose parent is missing is never reached.
        QList<Category> level1;
        CategoryTable::topLevel(*s.db, &level1, nullptr);
        for (const Category& a : level1) {
            QTreeWidgetItem* nodeA = makeNode(a);
            tree->addTopLevelItem(nodeA);
            QList<Category> level2;
            CategoryTable::children(*s.db, a.id, 0, &level2, nullptr);
            for (const Category& b : level2) {
                QTreeWidgetItem* nodeB = makeNode(b);
                nodeA->addChild(nodeB);
                QList<Category> level3;
                CategoryTable::children(*s.db, a.id, b.id, &level3, nullptr);
                for (const Category& c : level3)
                    nodeB->addChild(makeNode(c));
            }
        }
    }
    expandAll();
    tree->setCurrentItem(nullptr);
    tree->clearSelection();
    if (index > 0) {
        if (QTreeWidgetItem* node = nodeAt(index)) {
            tree->setCurrentItem(node);
            node->setSelected(true);
            tree->setFocus();
        }
    }
}

QTreeWidgetItem* CategoryTreeController::nodeAt(int index) const
{
    if (index < 1)
        return nullptr;
    int n = 0;
    for (QTreeWidgetItemIterator it(m_ctx.settings.treeView1); *it; ++it)
        if (++n == index)
            return *it;
    return nullptr;
}

int CategoryTreeController::nodeCount() const
{
    int n = 0;
    for (QTreeWidgetItemIterator it(m_ctx.settings.treeView1); *it; ++it)
        ++n;
    return n;
}

int CategoryTreeController::indexOf(const QTreeWidgetItem* node) const
{
    int n = 0;
    for (QTreeWidgetItemIterator it(m_ctx.settings.treeView1); *it; ++it) {
        ++n;
        if (*it == node)
            return n;
    }
    return 0;
}

void CategoryTreeController::expandAll()
{
    m_ctx.settings.treeView1->expandAll();
}

void CategoryTreeController::nodeClicked()
{
    QTreeWidget* tree = m_ctx.settings.treeView1;
    if (tree->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* node = tree->currentItem();
    if (!node)
        return;
    NodeKey key;
    const NodeKey::Check check = NodeKey::parse(node->data(0, KeyRole).toString(), &key);
    if (check != NodeKey::Check::Ok) {
        m_ctx.message(NodeKey::message(check), dlg::Icon::Critical);
        return;
    }
    neutralBoxes();
    auto fill = [this](int box, qint32 id) {
        QLineEdit* edit = m_ctx.settings.textAddfl[box];
        edit->blockSignals(true);
        edit->setText(m_ctx.state.flName.name(id));
        edit->blockSignals(false);
        edit->setProperty("tag", QString::number(id));
    };
    if (key.level == 1) {
        fill(1, key.id);
    } else if (key.level == 2) {
        fill(1, key.fis1);
        fill(2, key.id);
    } else {
        fill(1, key.fis1);
        fill(2, key.fis2);
        fill(3, key.id);
    }
}
