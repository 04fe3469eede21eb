/*
 * Tests the settings page's category tree, built from rows of the fl table, and the three level
 * boxes TextAddfl_1 to TextAddfl_3 that a node click fills. Each test seeds the default database,
 * then openSettings starts the window and enters the settings page. Nodes are reached through
 * CategoryNodes by a 1-based index in display order, nested nodes included. Each node's KeyRole
 * string holds three dash-separated ids: its level-1 and level-2 ancestors, or 0, then its own id.
 * The click handler parses and checks this key before filling the boxes.
 */
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "categories/CategoryNodes.h"
#include "categories/CategoryTreeController.h"
#include "common/ClickLabel.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

class TestTree : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void nodeOrderAndIndices();
    void orphansAreLeftOut();
    void selectionByIndex();
    void clickFillsLevelBoxes();
    void malformedKeys_data();
    void malformedKeys();
    void emptyTree();
    void idsBeyond32Bits();
    void hintLabelExpandsAndShowsCaption();

private:
    // Starts the window and opens the settings page; the local page asks for input first, so the
    // answer is queued before the button click.
    void openSettings();
    void click(QTreeWidgetItem* node);
    QTreeWidget* tree() const { return m_h->find<QTreeWidget>(QStringLiteral("TreeView1")); }
    CategoryTreeController* controller() { return m_h->window()->tree(); }
    QLineEdit* box(int n) const { return m_h->edit(QStringLiteral("TextAddfl_%1").arg(n)); }
    QStringList order() const;

    std::unique_ptr<TestHarness> m_h;
};

void TestTree::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_h->addItem(QStringLiteral("藏品"));
}

void TestTree::cleanup()
{
    if (m_h)
        VERIFY_BOXES(*m_h);
    m_h.reset();
}

void TestTree::openSettings()
{
    m_h->startWindow();
    m_h->dialogs().expectInput(QStringLiteral("580417"));
    m_h->button(QStringLiteral("XPButton9"))->click();
}

// Clicks the node's centre in the viewport, so the tree's own click handling runs; the node must
// be on screen, which holds because every branch is expanded on load.
void TestTree::click(QTreeWidgetItem* node)
{
    QTreeWidget* t = tree();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(node).center());
}

// Names of nodes 1 through nodeCount in display order, children right after their parent.
QStringList TestTree::order() const
{
    QStringList names;
    for (int i = 1; i <= CategoryNodes::nodeCount(tree()); ++i)
        names.append(CategoryNodes::nodeAt(tree(), i)->text(0));
    return names;
}

void TestTree::nodeOrderAndIndices()
{
    // Siblings sort by pid, not by id: B is added first but sorts last.
    const QString db = m_h->defaultDataPath();
    const QString insert =
        QStringLiteral("INSERT INTO fl (id, pid, fname, fis1, fis2) VALUES (?, ?, ?, ?, ?)");
    TestDatabase::exec(db, insert, {1, 50, QStringLiteral("B"), 0, 0});
    TestDatabase::exec(db, insert, {2, 10, QStringLiteral("A"), 0, 0});
    TestDatabase::exec(db, insert, {3, 9, QStringLiteral("A2"), 2, 0});
    TestDatabase::exec(db, insert, {4, 4, QStringLiteral("A1"), 2, 0});
    TestDatabase::exec(db, insert, {5, 5, QStringLiteral("A1x"), 2, 4});
    TestDatabase::exec(db, insert, {6, 1, QStringLiteral("C0"), 0, 0});
    // C0 moves from pid 1 to 60, after B's 50; ending last shows the tree sorts on the stored pid.
    TestDatabase::exec(db, QStringLiteral("UPDATE fl SET pid=60 WHERE id=6"));
    openSettings();
    // Top level by pid: A (10), B (50), C0 (60); under A, A1 (4) before A2 (9); A1x sits under A1
    // because its fis2 is 4.
    QCOMPARE(order(), (QStringList{"A", "A1", "A1x", "A2", "B", "C0"}));
    // Node 3 is A1x: level-1 id 2, level-2 id 4, own id 5.
    QCOMPARE(CategoryNodes::nodeAt(tree(), 3)->data(0, CategoryNodes::KeyRole).toString(),
             QStringLiteral("2-4-5"));
    QCOMPARE(CategoryNodes::nodeAt(tree(), 1)->data(0, CategoryNodes::KeyRole).toString(),
             QStringLiteral("0-0-2"));
    QCOMPARE(CategoryNodes::nodeAt(tree(), 4)->data(0, CategoryNodes::KeyRole).toString(),
             QStringLiteral("2-0-3"));
    for (int i = 1; i <= CategoryNodes::nodeCount(tree()); ++i) {
        QTreeWidgetItem* node = CategoryNodes::nodeAt(tree(), i);
        QVERIFY(node->childCount() == 0 || node->isExpanded());
    }
    // With nothing selected, the boxes show their placeholders with tag 0 and stay disabled.
    QVERIFY(tree()->selectedItems().isEmpty());
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(box(n)->text(), QStringLiteral("%1级分类名称").arg(n));
        QCOMPARE(box(n)->property("tag").toString(), QStringLiteral("0"));
        QVERIFY(!box(n)->isEnabled());
    }
}

void TestTree::orphansAreLeftOut()
{
    const QString db = m_h->defaultDataPath();
    const qint64 a = m_h->addCategory(QStringLiteral("A"));
    m_h->addCategory(QStringLiteral("孤儿"), 999);
    m_h->addCategory(QStringLiteral("孤孙"), a, 998);
    m_h->addCategory(QStringLiteral("A1"), a);
    openSettings();
    // 孤儿 names a level-1 parent that does not exist and 孤孙 a missing level-2 parent under A, so
    // neither gets a node; A1 keeps its place.
    QCOMPARE(order(), (QStringList{"A", "A1"}));
    // The names of every row are known all the same.
    QCOMPARE(m_h->window()->collection().categoryNames().name(2), QStringLiteral("孤儿"));
    Q_UNUSED(db);
}

void TestTree::selectionByIndex()
{
    const qint64 a = m_h->addCategory(QStringLiteral("A"));
    m_h->addCategory(QStringLiteral("A1"), a);
    m_h->addCategory(QStringLiteral("B"));
    openSettings();
    // loadTree takes a 1-based node index and makes that node current and selected; index 2 is A1.
    controller()->loadTree(2);
    QCOMPARE(tree()->currentItem()->text(0), QStringLiteral("A1"));
    QVERIFY(tree()->currentItem()->isSelected());
    controller()->loadTree(4); // past the end: nothing, silently
    QVERIFY(tree()->selectedItems().isEmpty());
    // Index 0 selects nothing either, since indices start at 1.
    controller()->loadTree(0);
    QVERIFY(tree()->selectedItems().isEmpty());
}

void TestTree::clickFillsLevelBoxes()
{
    const qint64 a = m_h->addCategory(QStringLiteral("钱币"));
    const qint64 b = m_h->addCategory(QStringLiteral("古钱"), a);
    const qint64 c = m_h->addCategory(QStringLiteral("唐代"), a, b);
    openSettings();
    // Node 3 is 唐代, keyed a-b-c, so each box gets one level's name and its id in the tag property,
    // and all stay read-only.
    click(CategoryNodes::nodeAt(tree(), 3));
    const QStringList names = {"钱币", "古钱", "唐代"};
    const QList<qint64> ids = {a, b, c};
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(box(n)->text(), names[n - 1]);
        QCOMPARE(box(n)->property("tag").toString(), QString::number(ids[n - 1]));
        QVERIFY(!box(n)->isEnabled());
    }
    // A level-1 node fills box 1 and resets the lower boxes to their placeholders and tag 0.
    click(CategoryNodes::nodeAt(tree(), 1));
    QCOMPARE(box(1)->text(), QStringLiteral("钱币"));
    QCOMPARE(box(1)->property("tag").toString(), QString::number(a));
    QCOMPARE(box(2)->text(), QStringLiteral("2级分类名称"));
    QCOMPARE(box(2)->property("tag").toString(), QStringLiteral("0"));
    QCOMPARE(box(3)->text(), QStringLiteral("3级分类名称"));
    QCOMPARE(box(3)->property("tag").toString(), QStringLiteral("0"));
    // A level-2 node fills boxes 1 and 2 and resets box 3.
    click(CategoryNodes::nodeAt(tree(), 2));
    QCOMPARE(box(2)->text(), QStringLiteral("古钱"));
    QCOMPARE(box(3)->text(), QStringLiteral("3级分类名称"));
    QVERIFY(!m_h->find<QRadioButton>(QStringLiteral("Option1_2"))->isChecked());
}

void TestTree::malformedKeys_data()
{
    // Keys without exactly three dash-separated parts give the format message; three parts that
    // are not all numbers within 64 bits give the data message.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("two parts") << "0-5"
                               << "所选对象的关键字格式错误！";
    QTest::newRow("four parts") << "0-0-0-5"
                                << "所选对象的关键字格式错误！";
    QTest::newRow("letters") << "0-x-5"
                             << "所选对象的关键字数据错误！";
    // Never wrapped into another id.
    QTest::newRow("beyond 64 bits") << "0-0-18446744073709551617"
                                    << "所选对象的关键字数据错误！";
}

void TestTree::malformedKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, message);
    const qint64 a = m_h->addCategory(QStringLiteral("钱币"));
    m_h->addCategory(QStringLiteral("古钱"), a);
    openSettings();
    // A valid click fills boxes 1 and 2 first, so the checks at the end can show a refused key
    // leaves them alone.
    click(CategoryNodes::nodeAt(tree(), 2));
    QCOMPARE(box(2)->text(), QStringLiteral("古钱"));
    QTreeWidgetItem* first = CategoryNodes::nodeAt(tree(), 1);
    // Node 1's key is replaced after the tree was built, so only the click handler's parsing of it
    // is exercised.
    first->setData(0, CategoryNodes::KeyRole, key);
    m_h->dialogs().expectMessage(message);
    click(first);
    // The refusal is shown as a critical message.
    QCOMPARE(m_h->dialogs().messages().last().icon, dlg::Icon::Critical);
    // The boxes keep what they held.
    QCOMPARE(box(1)->text(), QStringLiteral("钱币"));
    QCOMPARE(box(2)->text(), QStringLiteral("古钱"));
}

void TestTree::emptyTree()
{
    openSettings();
    QCOMPARE(CategoryNodes::nodeCount(tree()), 0);
    // With no nodes the handler is called directly; box 1 keeps its placeholder.
    controller()->nodeClicked();
    QCOMPARE(box(1)->text(), QStringLiteral("1级分类名称"));
}

void TestTree::idsBeyond32Bits()
{
    // Ids the engine keeps as 64-bit numbers: each node leads to its own row.
    const QString db = m_h->defaultDataPath();
    const QString insert =
        QStringLiteral("INSERT INTO fl (id, pid, fname, fis1, fis2) VALUES (?, ?, ?, ?, ?)");
    const qint64 big = (qint64(1) << 32) + 1;    // 4294967297, once read as 1
    const qint64 past31 = (qint64(1) << 31) + 5; // 2147483653, once failing the key check
    QVERIFY(TestDatabase::exec(db, insert, {qint64(1), qint64(1), QStringLiteral("钱币"), 0, 0}));
    QVERIFY(TestDatabase::exec(db, insert, {big, qint64(2), QStringLiteral("邮票"), 0, 0}));
    QVERIFY(TestDatabase::exec(db, insert,
                               {past31, qint64(1), QStringLiteral("纪念邮票"), big, qint64(0)}));
    QVERIFY(TestDatabase::exec(db, insert,
                               {big + 7, qint64(1), QStringLiteral("生肖票"), big, past31}));
    openSettings();
    // Top level: 钱币 (pid 1) before 邮票 (pid 2); 纪念邮票 hangs under 邮票, and 生肖票 under 纪念邮票 through its
    // fis2 of past31.
    QCOMPARE(order(), (QStringList{"钱币", "邮票", "纪念邮票", "生肖票"}));
    QCOMPARE(CategoryNodes::nodeAt(tree(), 2)->data(0, CategoryNodes::KeyRole).toString(),
             QStringLiteral("0-0-4294967297"));
    QCOMPARE(CategoryNodes::nodeAt(tree(), 3)->data(0, CategoryNodes::KeyRole).toString(),
             QStringLiteral("4294967297-0-2147483653"));
    // 4294967304 is big + 7: every part of the key keeps its full 64-bit value.
    QCOMPARE(CategoryNodes::nodeAt(tree(), 4)->data(0, CategoryNodes::KeyRole).toString(),
             QStringLiteral("4294967297-2147483653-4294967304"));
    // Names resolve by the full id, so big and 1 name different rows.
    QCOMPARE(m_h->window()->collection().categoryNames().name(big), QStringLiteral("邮票"));
    QCOMPARE(m_h->window()->collection().categoryNames().name(1), QStringLiteral("钱币"));

    click(CategoryNodes::nodeAt(tree(), 4)); // passes the key check: no message
    const QStringList names = {"邮票", "纪念邮票", "生肖票"};
    const QList<qint64> ids = {big, past31, big + 7};
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(box(n)->text(), names[n - 1]);
        QCOMPARE(box(n)->property("tag").toString(), QString::number(ids[n - 1]));
    }
    // A level-2 node whose own id needs more than 31 bits; its tag keeps the exact value.
    click(CategoryNodes::nodeAt(tree(), 3));
    QCOMPARE(box(2)->text(), QStringLiteral("纪念邮票"));
    QCOMPARE(box(2)->property("tag").toString(), QStringLiteral("2147483653"));
}

void TestTree::hintLabelExpandsAndShowsCaption()
{
    const qint64 a = m_h->addCategory(QStringLiteral("钱币"));
    m_h->addCategory(QStringLiteral("古钱"), a);
    openSettings();
    // Collapsed first, so the expansion checked below can only come from the label click.
    tree()->collapseAll();
    ClickLabel* hint = m_h->find<ClickLabel>(QStringLiteral("Label33"));
    QTest::mouseClick(hint, Qt::LeftButton);
    QVERIFY(CategoryNodes::nodeAt(tree(), 1)->isExpanded());
    // Entering the label sets its tooltip to its own text.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(hint, &enter);
    QCOMPARE(hint->toolTip(), hint->text());
}

XIULAN_TEST_MAIN(TestTree)
#include "tst_tree.moc"
