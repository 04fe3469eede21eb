/*
 * Drives the category page's move-up and move-down buttons against a fresh default database and a
 * scripted dialog service, and separately checks the MovePlan computation with no page at all.
 * Each page test seeds categories through the harness, sometimes with sparse pid values, opens the
 * page, clicks a tree node by its index and calls move(). move() queues the confirmation answered
 * Yes and the expected result box, then clicks the button. The test then checks the pids in the
 * database, the visible order of names, the selected node and whether the tree was rebuilt. init
 * and cleanup give each test its own harness and page, and cleanup runs VERIFY_BOXES on the
 * harness before either is destroyed.
 */
#include "CategoryPage.h"
#include "TestMain.h"

#include "store/model/MovePlan.h"

// Moving a category up and down among its siblings.
class TestCategoryMove : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void plan_data();
    void plan();

    void firstUpAndLastDown_data();
    void firstUpAndLastDown();
    void moveKeepsTheNodeSelected();
    void swapWithSparsePids();
    void levelTwoAmongItsSiblings();
    void failedRenumberingChangesNothing();
    void onlyChild();
    void withoutSelection_data();
    void withoutSelection();
    void answeredNo();

private:
    CategoryPage& p() { return *m_page; }
    // Opens the page only after the test has seeded its rows, so the tree it loads already holds
    // them.
    void start() { QVERIFY(m_page->open()); }
    // Answers Yes to the question and expects the box that follows.
    void move(bool up, const QString& name, const QString& result, bool prefix = false)
    {
        // Both boxes are queued before the click, the question first and the result second,
        // because the click shows them in that order.
        m_h->dialogs().expectMessage(
            QStringLiteral("您确定要%1移动分类【%2】吗？").arg(up ? "向上" : "向下", name),
            dlg::Button::Yes);
        // Prefix matching serves results whose text goes on with an error message from the
        // database.
        if (prefix)
            m_h->dialogs().expectMessagePrefix(result);
        else
            m_h->dialogs().expectMessage(result);
        // The up flag picks XPButton17_0 for up and XPButton17_1 for down.
        p().button(up ? QStringLiteral("XPButton17_0") : QStringLiteral("XPButton17_1"))->click();
    }
    QString done(bool up, const QString& name) const
    {
        // Success text for a direction and name, using the same direction wording as the question.
        return QStringLiteral("%1移动分类【%2】排列顺序完成！").arg(up ? "向上" : "向下", name);
    }

    std::unique_ptr<TestHarness> m_h;
    std::unique_ptr<CategoryPage> m_page;
};

void TestCategoryMove::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    // Every test starts with one item in the database besides its categories.
    m_h->addItem(QStringLiteral("藏品"));
    m_page = std::make_unique<CategoryPage>(*m_h);
}

void TestCategoryMove::cleanup()
{
    if (m_h)
        VERIFY_BOXES(*m_h);
    // The page is built on the harness, so it is released first.
    m_page.reset();
    m_h.reset();
}

void TestCategoryMove::plan_data()
{
    QTest::addColumn<QList<qint64>>("siblings");
    QTest::addColumn<qint64>("moved");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QList<qint64>>("order"); // numbered 1, 2, 3, ...
    QTest::addColumn<qint64>("neighbour");
    // Sibling ids in their current order, deliberately unsorted, so the plan goes by list position
    // and not by id value.
    const QList<qint64> s = {7, 3, 9, 4};
    using O = MovePlan::Outcome;
    using L = QList<qint64>;
    QTest::newRow("first up") << s << qint64(7) << true << int(O::AtFirst) << L{7} << qint64(0);
    QTest::newRow("last down") << s << qint64(4) << false << int(O::AtLast) << L{7, 3, 9, 4}
                               << qint64(0);
    // 9 swaps with 3, its neighbour, and order stops at the last place that changed, so 4 is left
    // out of {7, 9, 3}.
    QTest::newRow("third up") << s << qint64(9) << true << int(O::Moved) << L{7, 9, 3} << qint64(3);
    QTest::newRow("second down") << s << qint64(3) << false << int(O::Moved) << L{7, 9, 3}
                                 << qint64(9);
    // 7 swaps with 3, giving {3, 7}; 9 and 4 keep their places and are not listed.
    QTest::newRow("first down") << s << qint64(7) << false << int(O::Moved) << L{3, 7} << qint64(3);
    // The last sibling moving up swaps with 9, so all four appear in order.
    QTest::newRow("last up") << s << qint64(4) << true << int(O::Moved) << L{7, 3, 4, 9}
                             << qint64(9);
    // An id that is no longer among the siblings gives NotFound with the list unchanged and no
    // neighbour.
    QTest::newRow("gone meanwhile")
        << s << qint64(5) << true << int(O::NotFound) << L{7, 3, 9, 4} << qint64(0);
}

void TestCategoryMove::plan()
{
    QFETCH(QList<qint64>, siblings);
    QFETCH(qint64, moved);
    QFETCH(bool, up);
    QFETCH(int, outcome);
    QFETCH(QList<qint64>, order);
    QFETCH(qint64, neighbour);
    const MovePlan plan = MovePlan::make(siblings, moved, up);
    QCOMPARE(int(plan.outcome), outcome);
    QCOMPARE(plan.order, order);
    QCOMPARE(plan.neighbour, neighbour);
}

void TestCategoryMove::firstUpAndLastDown_data()
{
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("node");
    QTest::addColumn<QList<qint64>>("pids"); // of X, Y, Z afterwards
    QTest::addColumn<QString>("message");
    // Pids start at 10, 20, 30; a refused first-up still leaves X at 1 with Y and Z untouched,
    // while a refused last-down renumbers all three to 1, 2, 3.
    QTest::newRow("first up") << true << 1 << QList<qint64>{1, 20, 30}
                              << "当前选择的分类已经排在同级的第一位！";
    QTest::newRow("last down") << false << 3 << QList<qint64>{1, 2, 3}
                               << "当前选择的分类已经排在同级的最后一位！";
}

void TestCategoryMove::firstUpAndLastDown()
{
    QFETCH(bool, up);
    QFETCH(int, node);
    QFETCH(QList<qint64>, pids);
    QFETCH(QString, message);
    const QList<qint64> ids = {m_h->addCategory(QStringLiteral("X")),
                               m_h->addCategory(QStringLiteral("Y")),
                               m_h->addCategory(QStringLiteral("Z"))};
    // Sparse pids make any renumbering visible afterwards.
    for (int i = 0; i < 3; ++i)
        p().setPid(ids[i], 10 * (i + 1));
    start();
    p().click(node);
    p().markNodes();
    const QString name = p().node(node)->text(0);
    move(up, name, message);
    // The refusal box and the question before it are both exclamations; the question offers Yes
    // and No and defaults to No.
    QCOMPARE(m_h->dialogs().messages().last().icon, dlg::Icon::Exclamation);
    const ScriptedDialogService::Box question = m_h->dialogs().messages().at(0);
    QCOMPARE(question.icon, dlg::Icon::Exclamation);
    QCOMPARE(question.buttons, dlg::Buttons::YesNo);
    QCOMPARE(question.defaultButton, dlg::Button::No);
    // A refused move does not rebuild the tree and keeps the clicked node selected.
    QVERIFY(!p().rebuilt());
    QCOMPARE(p().selected(), p().node(node));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(p().pid(ids[i]), pids[i]);
}

void TestCategoryMove::moveKeepsTheNodeSelected()
{
    // A with three below it, and B.
    const qint64 a = m_h->addCategory(QStringLiteral("A"));
    const qint64 a1 = m_h->addCategory(QStringLiteral("A1"), a);
    m_h->addCategory(QStringLiteral("A1x"), a, a1);
    m_h->addCategory(QStringLiteral("A2"), a);
    const qint64 b = m_h->addCategory(QStringLiteral("B"));
    start();
    // Names are in tree order, each node followed by its descendants.
    QCOMPARE(p().names(), (QStringList{"A", "A1", "A1x", "A2", "B"}));

    // B up from index 5 lands at 1, with A at 2.
    p().click(5);
    move(true, QStringLiteral("B"), done(true, QStringLiteral("B")));
    QCOMPARE(m_h->dialogs().messages().last().icon, dlg::Icon::Information);
    QCOMPARE(p().names(), (QStringList{"B", "A", "A1", "A1x", "A2"}));
    QCOMPARE(p().selected(), p().node(1));
    // The siblings are renumbered from 1 in their new order.
    QCOMPARE(p().pid(b), qint64(1));
    QCOMPARE(p().pid(a), qint64(2));

    // B down from index 1 lands at 1 + 1 + A's three descendants.
    p().click(1);
    move(false, QStringLiteral("B"), done(false, QStringLiteral("B")));
    QCOMPARE(p().names(), (QStringList{"A", "A1", "A1x", "A2", "B"}));
    QCOMPARE(p().selected(), p().node(5));

    // A down from index 1 lands at 1 + 1 + B's descendants (one here).
    m_h->addCategory(QStringLiteral("B1"), b);
    p().controller()->loadTree(0);
    p().click(1);
    move(false, QStringLiteral("A"), done(false, QStringLiteral("A")));
    QCOMPARE(p().names(), (QStringList{"B", "B1", "A", "A1", "A1x", "A2"}));
    // A lands at index 3, that is 1 + 1 + B's one descendant B1.
    QCOMPARE(p().selected(), p().node(3));
    QCOMPARE(p().selected()->text(0), QStringLiteral("A"));
}

void TestCategoryMove::swapWithSparsePids()
{
    const QList<qint64> ids = {m_h->addCategory(QStringLiteral("X")),
                               m_h->addCategory(QStringLiteral("Y")),
                               m_h->addCategory(QStringLiteral("Z"))};
    for (int i = 0; i < 3; ++i)
        p().setPid(ids[i], 10 * (i + 1));
    start();
    p().click(3);
    // With pids 10, 20, 30, Z swaps with Y and the order X, Z, Y is numbered 1, 2, 3, so Y gets 3
    // and Z gets 2.
    move(true, QStringLiteral("Z"), done(true, QStringLiteral("Z")));
    QCOMPARE(p().pid(ids[0]), qint64(1));
    QCOMPARE(p().pid(ids[1]), qint64(3));
    QCOMPARE(p().pid(ids[2]), qint64(2));
    QCOMPARE(p().names(), (QStringList{"X", "Z", "Y"}));
    QCOMPARE(p().selected()->text(0), QStringLiteral("Z"));
}

void TestCategoryMove::levelTwoAmongItsSiblings()
{
    const qint64 a = m_h->addCategory(QStringLiteral("A"));
    const qint64 a1 = m_h->addCategory(QStringLiteral("A1"), a);
    m_h->addCategory(QStringLiteral("A1x"), a, a1);
    m_h->addCategory(QStringLiteral("A1y"), a, a1);
    m_h->addCategory(QStringLiteral("A2"), a);
    m_h->addCategory(QStringLiteral("B"));
    start();
    // A2 (index 5) up over A1 and its two children: index 2.
    p().click(5);
    move(true, QStringLiteral("A2"), done(true, QStringLiteral("A2")));
    QCOMPARE(p().names(), (QStringList{"A", "A2", "A1", "A1x", "A1y", "B"}));
    // A2 now comes before A1 and its two children, at index 2.
    QCOMPARE(p().selected(), p().node(2));
    // A level-3 node moves among its own siblings only.
    p().click(4);
    move(false, QStringLiteral("A1x"), done(false, QStringLiteral("A1x")));
    QCOMPARE(p().names(), (QStringList{"A", "A2", "A1", "A1y", "A1x", "B"}));
    QCOMPARE(p().selected(), p().node(5));
}

void TestCategoryMove::failedRenumberingChangesNothing()
{
    const QList<qint64> ids = {m_h->addCategory(QStringLiteral("X")),
                               m_h->addCategory(QStringLiteral("Y")),
                               m_h->addCategory(QStringLiteral("Z"))};
    for (int i = 0; i < 3; ++i)
        p().setPid(ids[i], 10 * (i + 1));
    // Y's write fails after X has already been given its place.
    QVERIFY(TestDatabase::exec(
        p().db(),
        QStringLiteral("CREATE TRIGGER refuse_y BEFORE UPDATE OF pid ON fl WHEN NEW.id=%1 "
                       "BEGIN SELECT RAISE(ABORT, 'pid refused'); END")
            .arg(ids[1])));
    start();
    p().click(3);
    p().markNodes();
    // Prefix matching, since the box text goes on with the database's error.
    move(true, QStringLiteral("Z"), QStringLiteral("在对分类重新排列顺序时出现一个错误："), true);
    const ScriptedDialogService::Box box = m_h->dialogs().messages().last();
    QCOMPARE(box.icon, dlg::Icon::Exclamation);
    QVERIFY2(box.text.contains(QStringLiteral("pid refused")), qPrintable(box.text));
    // X's new pid was rolled back along with Y's refused one, so all three are back at 10, 20, 30.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(p().pid(ids[i]), qint64(10 * (i + 1)));
    // After the failure the tree is rebuilt and nothing is selected, though the order is
    // unchanged.
    QVERIFY(p().rebuilt());
    QVERIFY(p().selected() == nullptr);
    QCOMPARE(p().names(), (QStringList{"X", "Y", "Z"}));
}

void TestCategoryMove::onlyChild()
{
    const qint64 a = m_h->addCategory(QStringLiteral("A"));
    m_h->addCategory(QStringLiteral("A1"), a);
    start();
    p().click(2);
    p().markNodes();
    // A1 is the only child of A, so the move is refused without rebuilding the tree.
    move(false, QStringLiteral("A1"), QStringLiteral("当前选择的分类在其同级中为唯一，无法移动！"));
    QCOMPARE(m_h->dialogs().messages().last().icon, dlg::Icon::Exclamation);
    QVERIFY(!p().rebuilt());
}

void TestCategoryMove::withoutSelection_data()
{
    QTest::addColumn<bool>("up");
    QTest::newRow("up") << true;
    QTest::newRow("down") << false;
}

void TestCategoryMove::withoutSelection()
{
    QFETCH(bool, up);
    m_h->addCategory(QStringLiteral("A"));
    m_h->addCategory(QStringLiteral("B"));
    start();
    // With no node clicked only this prompt appears, and no question is asked.
    m_h->dialogs().expectMessage(QStringLiteral("请首先在分类结构图中选中要移动的分类！"));
    p().button(up ? QStringLiteral("XPButton17_0") : QStringLiteral("XPButton17_1"))->click();
    QCOMPARE(m_h->dialogs().messages().last().icon, dlg::Icon::Exclamation);
}

void TestCategoryMove::answeredNo()
{
    const qint64 a = m_h->addCategory(QStringLiteral("A"));
    const qint64 b = m_h->addCategory(QStringLiteral("B"));
    p().setPid(a, 10);
    p().setPid(b, 20);
    start();
    p().click(2);
    p().markNodes();
    // Answering No queues no result box and leaves both pids and the tree as they were.
    m_h->dialogs().expectMessage(QStringLiteral("您确定要向上移动分类【B】吗？"), dlg::Button::No);
    p().button(QStringLiteral("XPButton17_0"))->click();
    QCOMPARE(p().pid(a), qint64(10));
    QCOMPARE(p().pid(b), qint64(20));
    QVERIFY(!p().rebuilt());
}

XIULAN_TEST_MAIN(TestCategoryMove)
#include "tst_categorymove.moc"
