/*
 * Builds the category tree, level box and editor controllers by hand on a SettingsPage over one
 * collection, and checks that adding or renaming a category announces a change only when the
 * database accepts the write. The editor's reload request is wired to the tree controller, so a
 * successful write also reloads the tree. refuse installs a trigger on table fl that aborts the
 * given kind of write. Each test then drives CategoryEditor directly, with Yes answers and
 * expected boxes queued, and compares the categoriesChanged count, the row count, the collection
 * and the tree.
 */
#include "Owners.h"
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "app/SettingsPage.h"
#include "categories/CategoryEditor.h"
#include "categories/CategoryNodes.h"
#include "categories/CategoryTreeController.h"
#include "categories/LevelBoxController.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

// Category maintenance built alone with the collection and the settings
// page: a write the database refuses changes nothing and announces nothing.
class TestCategoryWrites : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void refusedAddChangesNothing();
    void refusedRenameChangesNothing();
    void addIsAnnounced();

private:
    void refuse(const char* event);

    std::unique_ptr<TestHarness> m_h;
    Services m_services;
    std::unique_ptr<Owners> m_owners;
    std::unique_ptr<SettingsPage> m_page;
    // Both controllers take m_page as their parent, so these pointers are not owned here and go
    // away when m_page is reset.
    CategoryTreeController* m_tree = nullptr;
    CategoryEditor* m_editor = nullptr;
    qint64 m_coins = 0;
};

void TestCategoryWrites::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    // The one category is seeded before Owners opens the data file, so the collection starts with
    // it.
    m_coins = m_h->addCategory(QStringLiteral("钱币"));
    m_services = m_h->services();
    m_owners = std::make_unique<Owners>();
    QVERIFY(m_owners->open(m_h->defaultDataPath()));
    m_page = std::make_unique<SettingsPage>();
    const SettingsUi& ui = m_page->ui();
    m_tree = new CategoryTreeController(m_services, m_owners->collection, ui, m_page.get());
    new LevelBoxController(m_services, ui, m_page.get());
    m_editor = new CategoryEditor(m_services, m_owners->collection, ui, m_page.get());
    // Without this connection a successful add would not reach the tree, and addIsAnnounced would
    // count stale nodes.
    connect(m_editor, &CategoryEditor::treeReloadRequested, m_tree,
            &CategoryTreeController::loadTree);
    m_tree->loadTree(0);
}

void TestCategoryWrites::cleanup()
{
    VERIFY_BOXES(*m_h);
    m_page.reset();
    m_owners.reset();
}

void TestCategoryWrites::refuse(const char* event)
{
    // The trigger's message appears inside the parentheses of the error box text.
    QVERIFY(TestDatabase::exec(m_h->defaultDataPath(),
                               QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON fl BEGIN "
                                              "SELECT RAISE(ABORT, '拒绝'); END")
                                   .arg(QLatin1String(event))));
}

void TestCategoryWrites::refusedAddChangesNothing()
{
    refuse("INSERT");
    QSignalSpy changed(&m_owners->collection, &Collection::categoriesChanged);
    // The level-1 option and the name box are set before add() reads them.
    m_page->findChild<QRadioButton*>(QStringLiteral("Option1_1"))->click();
    m_page->findChild<QLineEdit*>(QStringLiteral("TextAddfl_1"))->setText(QStringLiteral("瓷器"));
    m_h->dialogs().expectMessage(QStringLiteral("您确定要添加新的藏品分类吗？"), dlg::Button::Yes);
    m_h->dialogs().expectMessage(
        QStringLiteral("添加新的藏品分类时出现错误：数据不符合数据库的约束条件（拒绝）"));
    m_editor->add();
    // Checked here so both boxes have been shown before the counts are compared.
    VERIFY_BOXES(*m_h);
    QCOMPARE(changed.count(), 0);
    // Only the seeded row remains, so the refused insert left no trace.
    QCOMPARE(TestDatabase::scalar(m_h->defaultDataPath(), QStringLiteral("SELECT count(*) FROM fl"))
                 .toInt(),
             1);
    QCOMPARE(m_owners->collection.categories().size(), 1);
}

void TestCategoryWrites::refusedRenameChangesNothing()
{
    refuse("UPDATE");
    QSignalSpy changed(&m_owners->collection, &Collection::categoriesChanged);
    m_h->dialogs().expectMessage(QStringLiteral("您确定要将分类名【钱币】修改为【古钱币】吗？"),
                                 dlg::Button::Yes);
    m_h->dialogs().expectMessage(
        QStringLiteral("修改藏品分类名称时出现错误：数据不符合数据库的约束条件（拒绝）"));
    m_editor->rename(1, QStringLiteral("钱币"), QStringLiteral("古钱币"));
    VERIFY_BOXES(*m_h);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_owners->collection.categoryNames().name(m_coins), QStringLiteral("钱币"));
    auto* tree = m_page->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    // Node 1 of the tree still shows the old name, since no reload was requested.
    QCOMPARE(CategoryNodes::nodeAt(tree, 1)->text(0), QStringLiteral("钱币"));
}

void TestCategoryWrites::addIsAnnounced()
{
    QSignalSpy changed(&m_owners->collection, &Collection::categoriesChanged);
    m_page->findChild<QRadioButton*>(QStringLiteral("Option1_1"))->click();
    m_page->findChild<QLineEdit*>(QStringLiteral("TextAddfl_1"))->setText(QStringLiteral("瓷器"));
    m_h->dialogs().expectMessage(QStringLiteral("您确定要添加新的藏品分类吗？"), dlg::Button::Yes);
    m_h->dialogs().expectMessage(QStringLiteral("“添加新的藏品分类”完成！"));
    m_editor->add();
    VERIFY_BOXES(*m_h);
    // Exactly one announcement, and the reloaded tree shows both categories.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_owners->collection.categories().size(), 2);
    auto* tree = m_page->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    QCOMPARE(CategoryNodes::nodeCount(tree), 2);
}

XIULAN_TEST_MAIN(TestCategoryWrites)
#include "tst_categorywrites.moc"
