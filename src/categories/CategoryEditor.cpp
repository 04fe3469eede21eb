/*
 * Carries out the settings page's category commands: add, rename by editing a tree label in place,
 * remove, and move up or down. Each command is confirmed in message boxes, takes its key from the
 * tree node and writes through the collection's writer. Each reports its outcome in a box.
 * treeReloadRequested tells the tree which flat row to reselect after reloading. m_busy, held by a
 * Running guard, makes a click that arrives while one command's boxes are up start no second
 * command; a rename that arrives then is retried later.
 */
#include "categories/CategoryEditor.h"

#include "categories/CategoriesLog.h"
#include "categories/CategoryNodes.h"
#include "categories/LabelEditDelegate.h"
#include "categories/LevelBoxController.h"
#include "categories/NodeKey.h"
#include "platform/Services.h"
#include "store/collection/Collection.h"
#include "store/collection/CollectionWriter.h"
#include "store/database/ItemTable.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

const QString NoDeleteSelection = QStringLiteral("请首先在分类结构图中选中要删除的分类！");
const QString NoMoveSelection = QStringLiteral("请首先在分类结构图中选中要移动的分类！");
const QString NotFound = QStringLiteral("在数据库中没有找到对应的分类名或ID错误，");

// A name containing a single quote, a double quote or an asterisk is refused by rename.
bool hasRefused(const QString& text)
{
    return text.contains(QLatin1Char('\'')) || text.contains(QLatin1Char('"')) ||
           text.contains(QLatin1Char('*'));
}

// Copies the tree's key field by field into the store's key type.
CategoryKey storeKey(const NodeKey& key)
{
    CategoryKey out;
    out.id = key.id;
    out.fis1 = key.fis1;
    out.fis2 = key.fis2;
    out.level = key.level;
    return out;
}

// Sets the flag for its own lifetime and clears it on every return path, so each early return in a
// command ends the busy state.
class Running {
public:
    explicit Running(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Running() { m_flag = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& m_flag;
};

} // namespace

CategoryEditor::CategoryEditor(const Services& services, Collection& collection,
                               const SettingsUi& page, QObject* parent)
    : QObject(parent), m_collection(collection), m_page(page), m_messages(services.dialogs)
{
    m_delegate = new LabelEditDelegate(m_page.categoryTree);
    m_page.categoryTree->setItemDelegate(m_delegate);
    connect(m_delegate, &LabelEditDelegate::labelEdited, this, &CategoryEditor::onLabelEdited);
    connect(m_page.addCategoryButton, &QAbstractButton::clicked, this, &CategoryEditor::add);
    connect(m_page.deleteCategoryButton, &QAbstractButton::clicked, this, &CategoryEditor::remove);
    connect(m_page.moveCategoryButtons[0], &QAbstractButton::clicked, this, [this] { move(true); });
    connect(m_page.moveCategoryButtons[1], &QAbstractButton::clicked, this,
            [this] { move(false); });
}

bool CategoryEditor::checkKey(const QTreeWidgetItem* node, NodeKey* key) const
{
    const NodeKey::Check check = CategoryNodes::keyOf(node, key);
    if (check == NodeKey::Check::Ok)
        return true;
    // When the key check fails, its message is shown as a critical box.
    show(NodeKey::message(check), dlg::Icon::Critical);
    return false;
}

int CategoryEditor::nameLength(const QString& name)
{
    int n = 0;
    // A surrogate pair counts as one character, e.g. "a" plus one character outside the basic
    // plane (three QChars) gives 2.
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

void CategoryEditor::show(const QString& text, dlg::Icon icon) const
{
    m_messages.show(text, icon);
}

dlg::Button CategoryEditor::ask(const QString& text, dlg::Buttons buttons) const
{
    // The default button is No, so confirming by default declines.
    return m_messages.show(text, dlg::Icon::Exclamation, buttons, dlg::Button::No);
}

void CategoryEditor::add()
{
    if (m_busy)
        return;
    Running running(m_busy);
    if (m_messages.show(QStringLiteral("您确定要添加新的藏品分类吗？"), dlg::Icon::Question,
                        dlg::Buttons::YesNo, dlg::Button::No) != dlg::Button::Yes)
        return;
    // Level 0 means that no level was chosen.
    const int level = LevelBoxController::chosenLevel(m_page);
    if (level == 0) {
        show(QStringLiteral("请首先选择添加分类的级数！"), dlg::Icon::Exclamation);
        return;
    }
    auto tag = [this](int n) {
        // The parent ids are read from each edit's "tag" property. Text that is not a number gives
        // 0, which the check below treats as a parent error.
        return m_page.levelNameEdits[n]->property("tag").toString().trimmed().toLongLong();
    };
    const QString name = m_page.levelNameEdits[level]->text().trimmed();
    const qint64 fis1 = level >= 2 ? tag(1) : 0;
    const qint64 fis2 = level == 3 ? tag(2) : 0;
    auto parentError = [this] {
        show(QStringLiteral("上级分类“Tag”错误！"), dlg::Icon::Critical);
        Q_EMIT treeReloadRequested(0);
    };
    // Level 1 needs no parents. Level 2 needs fis1 ≥ 1, and level 3 needs both fis1 ≥ 1 and fis2 ≥
    // 1.
    if ((level >= 2 && fis1 < 1) || (level == 3 && fis2 < 1)) {
        parentError();
        return;
    }
    if (name.isEmpty()) {
        show(QStringLiteral("分类名称错误！"), dlg::Icon::Critical);
        return;
    }
    if (nameLength(name) > MaxNameLength) {
        show(QStringLiteral("分类名称长度超过要求（最多25字符）！"), dlg::Icon::Exclamation);
        return;
    }

    NewCategory category;
    category.name = name;
    category.fis1 = fis1;
    category.fis2 = fis2;
    // The parent's name is taken from the edit one level up.
    if (level >= 2)
        category.parentName = m_page.levelNameEdits[level - 1]->text();
    StoreError error;
    if (!m_collection.writer().addCategory(category, nullptr, &error)) {
        // rowDeleted from the writer is read as a missing parent, which also reloads the tree.
        if (error.isRowDeleted()) {
            parentError();
        } else if (error.isDuplicate()) {
            show(QStringLiteral("数据库已经存在相同分类中的相同分类名称！"), dlg::Icon::Critical);
        } else {
            qCWarning(lcCategories) << "category not added:" << error.description();
            show(QStringLiteral("添加新的藏品分类时出现错误：") + error.description(),
                 dlg::Icon::Critical);
        }
        return;
    }
    show(QStringLiteral("“添加新的藏品分类”完成！"), dlg::Icon::Information);
    Q_EMIT treeReloadRequested(0);
}

void CategoryEditor::onLabelEdited(const QModelIndex& index, const QString& text)
{
    QTreeWidgetItem* node = m_page.categoryTree->itemFromIndex(index);
    if (!node)
        return;
    // The flat row is kept rather than the node pointer, and rename looks it up again, because the
    // node may be gone by the time the deferred call runs.
    const int position = CategoryNodes::indexOf(m_page.categoryTree, node);
    const QString oldName = node->text(0);
    // Handled once the editor has closed, so that the boxes of the rename do
    // not end the edit a second time.
    QTimer::singleShot(0, this,
                       [this, position, oldName, text] { rename(position, oldName, text); });
}

void CategoryEditor::rename(int index, const QString& oldName, const QString& text)
{
    if (m_busy) {
        // Another command's box is up; the edit waits for it.
        QTimer::singleShot(50, this,
                           [this, index, oldName, text] { rename(index, oldName, text); });
        return;
    }
    Running running(m_busy);
    // Whitespace alone counts as empty.
    if (text.trimmed().isEmpty() || hasRefused(text)) {
        show(QStringLiteral("分类名称不允许为空或包含【'\"*】等字符！"), dlg::Icon::Critical);
        return;
    }
    // The column holds 25 characters; a longer name is refused, never cut.
    if (nameLength(text) > MaxNameLength) {
        show(QStringLiteral("分类名称长度超过要求（最多25字符）！"), dlg::Icon::Exclamation);
        return;
    }
    if (ask(QStringLiteral("您确定要将分类名【%1】修改为【%2】吗？").arg(oldName, text),
            dlg::Buttons::YesNo) != dlg::Button::Yes)
        return;
    const QString notFound = NotFound + QStringLiteral("修改分类名【%1】失败！").arg(oldName);
    QTreeWidgetItem* node = CategoryNodes::nodeAt(m_page.categoryTree, index);
    if (!node) {
        show(notFound, dlg::Icon::Critical);
        Q_EMIT treeReloadRequested(0);
        return;
    }
    NodeKey key;
    if (!checkKey(node, &key))
        return;

    StoreError error;
    // The return value is not used; only error decides the outcome below.
    m_collection.writer().renameCategory(storeKey(key), oldName, text, &error);
    if (error.isRowDeleted()) {
        show(notFound, dlg::Icon::Critical);
        Q_EMIT treeReloadRequested(0);
        return;
    }
    if (error.isError()) {
        qCWarning(lcCategories) << "category not renamed:" << error.description();
        show(error.isDuplicate()
                 ? QStringLiteral("数据库已经存在相同分类中的相同分类名称！")
                 : QStringLiteral("修改藏品分类名称时出现错误：") + error.description(),
             dlg::Icon::Critical);
        // Another cataloguer's name is what the tree shows now.
        if (error.isConflict())
            Q_EMIT treeReloadRequested(index);
        return;
    }
    show(QStringLiteral("修改藏品分类名【%1】为【%2】完成！").arg(oldName, text),
         dlg::Icon::Information);
    // The tree reloads and reselects the renamed row.
    Q_EMIT treeReloadRequested(index);
}

void CategoryEditor::remove()
{
    if (m_busy)
        return;
    Running running(m_busy);
    QTreeWidgetItem* node = CategoryNodes::selectedNode(m_page.categoryTree);
    if (!node) {
        show(NoDeleteSelection, dlg::Icon::Exclamation);
        return;
    }
    const int index = CategoryNodes::indexOf(m_page.categoryTree, node);
    const QString name = node->text(0);
    if (m_messages.show(
            QStringLiteral("注意：您正在进行删除藏品分类的操作，如果选择删除的分类有下级分类或其"
                           "分类下有藏品数据，则不允许删除该分类！您确定要继续此项操作吗？"),
            dlg::Icon::Exclamation, dlg::Buttons::YesNoCancel, dlg::Button::No) != dlg::Button::Yes)
        return;
    auto childRefusal = [this, &name](qint64 n) {
        show(QStringLiteral("您选择的分类【%1】共有 %2 个下级分类，暂时无法删除该分类！")
                 .arg(name, QString::number(n)),
             dlg::Icon::Critical);
    };
    auto itemRefusal = [this, &name](qint64 n) {
        show(QStringLiteral("您选择的分类【%1】下共有 %2 条藏品记录，暂时无法删除该分类！")
                 .arg(name, QString::number(n)),
             dlg::Icon::Critical);
    };
    // Any failure of the store reads as a missing selection here; the log keeps why.
    auto failed = [this](const StoreError& error) {
        qCWarning(lcCategories) << "category not deleted:" << error.description();
        show(NoDeleteSelection, dlg::Icon::Exclamation);
    };
    // Children in the tree refuse the deletion before the store is asked.
    if (node->childCount() > 0) {
        childRefusal(node->childCount());
        return;
    }
    NodeKey key;
    if (!checkKey(node, &key))
        return;
    // The window's own count refuses before the question; the write counts
    // again, as another may have filed an item there meanwhile.
    if (!m_collection.isOpen()) {
        failed(StoreError::notOpen());
        return;
    }
    StoreError error;
    qint64 items = 0;
    // Items are counted before the final question, so that a refusal comes without a second
    // confirmation.
    if (!ItemTable::countInCategory(*m_collection.database(), key.id, &items, &error)) {
        failed(error);
        return;
    }
    if (items > 0) {
        itemRefusal(items);
        return;
    }
    if (ask(QStringLiteral("您确定要删除分类【%1】吗？").arg(name), dlg::Buttons::YesNoCancel) !=
        dlg::Button::Yes)
        return;

    CategoryContents contents;
    m_collection.writer().removeCategory(storeKey(key), name, &contents, &error);
    // The counts are checked before error, so a refusal for children or items shows its count
    // whatever error holds.
    if (contents.children > 0) {
        childRefusal(contents.children);
        return;
    }
    if (contents.items > 0) {
        itemRefusal(contents.items);
        return;
    }
    if (error.isRowDeleted()) {
        show(NotFound + QStringLiteral("删除分类【%1】失败！").arg(name), dlg::Icon::Critical);
        Q_EMIT treeReloadRequested(0);
        return;
    }
    if (error.isError()) {
        failed(error);
        return;
    }
    // The node is removed from the tree at once; the reload then starts from row 0.
    delete CategoryNodes::nodeAt(m_page.categoryTree, index);
    show(QStringLiteral("删除分类【%1】完成！").arg(name), dlg::Icon::Information);
    Q_EMIT treeReloadRequested(0);
}

void CategoryEditor::move(bool up)
{
    if (m_busy)
        return;
    Running running(m_busy);
    QTreeWidgetItem* node = CategoryNodes::selectedNode(m_page.categoryTree);
    if (!node) {
        show(NoMoveSelection, dlg::Icon::Exclamation);
        return;
    }
    const int index = CategoryNodes::indexOf(m_page.categoryTree, node);
    const QString name = node->text(0);
    const QString word = up ? QStringLiteral("向上") : QStringLiteral("向下");
    if (ask(QStringLiteral("您确定要%1移动分类【%2】吗？").arg(word, name), dlg::Buttons::YesNo) !=
        dlg::Button::Yes)
        return;
    NodeKey key;
    if (!checkKey(node, &key))
        return;
    // The whole renumbering is one write: a failure leaves every sibling
    // where it was. No box is shown while it runs.
    SiblingMove moved;
    StoreError error;
    const bool ok = m_collection.writer().moveCategory(storeKey(key), up, &moved, &error);
    // A failure with no siblings counted means they could not be read at all.
    if (!ok && moved.siblings == 0) {
        qCWarning(lcCategories) << "siblings not read for a move:" << error.description();
        show(NoMoveSelection, dlg::Icon::Exclamation);
        return;
    }
    // A success that counted no siblings means the key was not found.
    if (moved.siblings == 0) {
        show(NotFound + QStringLiteral("移动分类【%1】排列顺序失败！").arg(name),
             dlg::Icon::Critical);
        Q_EMIT treeReloadRequested(0);
        return;
    }
    // A sole sibling has nowhere to move.
    if (moved.siblings == 1) {
        show(QStringLiteral("当前选择的分类在其同级中为唯一，无法移动！"), dlg::Icon::Exclamation);
        return;
    }
    // Two or more siblings but a failed write: per the writer, none were renumbered.
    if (!ok) {
        qCWarning(lcCategories) << "siblings not renumbered:" << error.description();
        show(QStringLiteral("在对分类重新排列顺序时出现一个错误：") + error.description(),
             dlg::Icon::Exclamation);
        Q_EMIT treeReloadRequested(0);
        return;
    }
    int newIndex = index;
    switch (moved.outcome) {
    case MovePlan::Outcome::AtFirst:
        show(QStringLiteral("当前选择的分类已经排在同级的第一位！"), dlg::Icon::Exclamation);
        return;
    case MovePlan::Outcome::AtLast:
        show(QStringLiteral("当前选择的分类已经排在同级的最后一位！"), dlg::Icon::Exclamation);
        return;
    case MovePlan::Outcome::Moved:
        // The new flat row skips moved.descendants rows, e.g. index 10 moving up with a
        // descendants count of 2 gives 7.
        newIndex = up ? int(index - 1 - moved.descendants) : int(index + 1 + moved.descendants);
        break;
    // NotFound falls through to the success box and reloads at the unchanged index.
    case MovePlan::Outcome::NotFound:
        break;
    }
    show(QStringLiteral("%1移动分类【%2】排列顺序完成！").arg(word, name), dlg::Icon::Information);
    Q_EMIT treeReloadRequested(newIndex);
}
