/*
 * Drives the category settings page end to end. Each test starts from a fresh database holding one
 * item and the tree 钱币 (古钱 (唐代), 银元), Ceramics, opened through CategoryPage so that nodes 1 to 5
 * are those names in tree order. A test first queues every message box it expects on the scripted
 * dialog service, with the button to answer. It then clicks add (XPButton13) or delete
 * (XPButton16), or edits a label. Afterwards it checks the boxes shown, the fl table read straight
 * from the file, and whether the tree was rebuilt. Rows changed "meanwhile" are written to the
 * file behind the window, to show that the stored state is checked again.
 */
#include "CategoryPage.h"
#include "TestMain.h"

// Adding, renaming and deleting categories on the settings page.
class TestCategoryEdit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void add_data();
    void add();
    void addNeedsALevel();
    void addUnderAParentGoneMeanwhile();

    void renameRefused_data();
    void renameRefused();
    void renameKeepsTheNodeSelected();
    void renameAnsweredNo();
    void renameOfARowChangedMeanwhile();

    void deleteWithSubCategories();
    void deleteCountsOnlyLiveItems_data();
    void deleteCountsOnlyLiveItems();
    void deleteAnsweredNo_data();
    void deleteAnsweredNo();
    void deleteWithoutSelection();
    void deleteOfARowChangedMeanwhile();
    void deleteRechecksAfterTheQuestion();

private:
    CategoryPage& p() { return *m_page; }
    void expectAddQuestion() { m_h->dialogs().expectMessage(AddQuestion, dlg::Button::Yes); }
    // Queues the two confirmations a delete asks in turn, the general warning and then the
    // question naming the category, both answered Yes; the result box is left to the caller.
    void expectDeleteQuestions(const QString& name)
    {
        m_h->dialogs().expectMessage(DeleteWarning, dlg::Button::Yes);
        m_h->dialogs().expectMessage(QStringLiteral("您确定要删除分类【%1】吗？").arg(name),
                                     dlg::Button::Yes);
    }

    static inline const QString AddQuestion = QStringLiteral("您确定要添加新的藏品分类吗？");
    static inline const QString DeleteWarning = QStringLiteral(
        "注意：您正在进行删除藏品分类的操作，如果选择删除的分类有下级分类或其分类下有藏品数据，则"
        "不允许删除该分类！您确定要继续此项操作吗？");

    std::unique_ptr<TestHarness> m_h;
    std::unique_ptr<CategoryPage> m_page;
    // 钱币 (古钱 (唐代), 银元), Ceramics
    qint64 m_coins = 0;
    qint64 m_old = 0;
    qint64 m_tang = 0;
    qint64 m_silver = 0;
    qint64 m_ceramics = 0;
};

void TestCategoryEdit::init()
{
    // A new harness and database for each test, so one test's writes never reach the next.
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_h->addItem(QStringLiteral("藏品"));
    m_coins = m_h->addCategory(QStringLiteral("钱币"));
    m_old = m_h->addCategory(QStringLiteral("古钱"), m_coins);
    // 唐代 is filed under both its ancestors, 钱币 and 古钱.
    m_tang = m_h->addCategory(QStringLiteral("唐代"), m_coins, m_old);
    m_silver = m_h->addCategory(QStringLiteral("银元"), m_coins);
    m_ceramics = m_h->addCategory(QStringLiteral("Ceramics"));
    m_page = std::make_unique<CategoryPage>(*m_h);
    QVERIFY(m_page->open());
    // Guards the node indexes the tests rely on: 1 钱币, 2 古钱, 3 唐代, 4 银元, 5 Ceramics.
    QCOMPARE(p().names(), (QStringList{"钱币", "古钱", "唐代", "银元", "Ceramics"}));
}

void TestCategoryEdit::cleanup()
{
    if (m_h)
        VERIFY_BOXES(*m_h);
    // The page holds a reference to the harness, so it is released first.
    m_page.reset();
    m_h.reset();
}

void TestCategoryEdit::add_data()
{
    QTest::addColumn<int>("clicked"); // node clicked before choosing the level, 0 for none
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // the box after the question
    QTest::addColumn<QString>("stored");  // the new row's name; empty when none is added
    QTest::addColumn<QString>("parent");  // "", "coins" or "old": fis1/fis2 expected

    const QString done = QStringLiteral("“添加新的藏品分类”完成！");
    const QString twin = QStringLiteral("数据库已经存在相同分类中的相同分类名称！");
    const QString tooLong = QStringLiteral("分类名称长度超过要求（最多25字符）！");
    const QString bad = QStringLiteral("分类名称错误！");
    // 24 copies of 瓷 plus x: exactly the 25-character limit.
    const QString name25 = QString(24, QChar(u'瓷')) + QStringLiteral("x");
    QTest::newRow("level 1") << 0 << 1 << "玉器" << done << "玉器"
                             << "";
    QTest::newRow("level 1, blanks trimmed") << 0 << 1 << "  玉器  " << done << "玉器"
                                             << "";
    // The twin check ignores letter case: CERAMICS clashes with the level-1 Ceramics.
    QTest::newRow("level 1 twin in another letter case") << 0 << 1 << "CERAMICS" << twin << ""
                                                         << "";
    // Twins are judged among siblings only: ceramics under 钱币 is accepted although a level-1
    // Ceramics exists.
    QTest::newRow("the same name at level 2") << 1 << 2 << "ceramics" << done << "ceramics"
                                              << "coins";
    QTest::newRow("level 2 twin") << 1 << 2 << "古钱" << twin << ""
                                  << "";
    // With 古钱 (node 2) clicked, a level-3 row is filed under 钱币 and 古钱, hence parent "old".
    QTest::newRow("level 3") << 2 << 3 << "宋代" << done << "宋代"
                             << "old";
    // With 唐代 (node 3) clicked, a level-3 唐代 is refused as a twin.
    QTest::newRow("level 3 twin") << 3 << 3 << "唐代" << twin << ""
                                  << "";
    QTest::newRow("25 characters") << 0 << 1 << name25 << done << name25 << "";
    QTest::newRow("26 characters") << 0 << 1 << name25 + "y" << tooLong << ""
                                   << "";
    // Blanks are trimmed before the length check, so 27 characters including two blanks still fit.
    QTest::newRow("25 characters and blanks")
        << 0 << 1 << " " + name25 + " " << done << name25 << "";
    QTest::newRow("blanks only") << 0 << 1 << "   " << bad << ""
                                 << "";
    QTest::newRow("nothing typed") << 0 << 1 << "" << bad << ""
                                   << "";
    // Typing the quote raises its own box, queued in add(), and the stored name lacks the quote.
    QTest::newRow("quote in a name") << 0 << 1 << "O'Neil" << done << "ONeil"
                                     << "";
}

void TestCategoryEdit::add()
{
    QFETCH(int, clicked);
    QFETCH(int, level);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    QFETCH(QString, parent);
    // A clicked node supplies the parent for levels 2 and 3; rows with 0 click nothing.
    if (clicked > 0)
        p().click(clicked);
    p().choose(level);
    // This box appears while typing, so it must be queued before typeText and ahead of the add
    // question.
    if (name.contains(QLatin1Char('\'')))
        m_h->dialogs().expectMessage(QStringLiteral("不允许的字符“'”！"));
    TestHarness::typeText(p().box(level), name);
    const qint64 before = p().count();
    // Marks the nodes so that rebuilt() can tell afterwards whether the tree was reloaded.
    p().markNodes();
    expectAddQuestion();
    m_h->dialogs().expectMessage(message);
    p().button(QStringLiteral("XPButton13"))->click();

    const QList<ScriptedDialogService::Box> boxes = m_h->dialogs().messages();
    // The question is second to last, because the result box follows it.
    const ScriptedDialogService::Box& question = boxes.at(boxes.size() - 2);
    QCOMPARE(question.icon, dlg::Icon::Question);
    QCOMPARE(question.buttons, dlg::Buttons::YesNo);
    QCOMPARE(question.defaultButton, dlg::Button::No);
    QCOMPARE(question.title, QStringLiteral("岫澜收藏品管理系统"));
    // A refused add leaves the table and the tree alone; only the too-long message uses
    // Exclamation, and the other refusals use Critical.
    if (stored.isEmpty()) {
        QCOMPARE(p().count(), before);
        QVERIFY(!p().rebuilt());
        QCOMPARE(boxes.last().icon, message.startsWith(QStringLiteral("分类名称长度"))
                                        ? dlg::Icon::Exclamation
                                        : dlg::Icon::Critical);
        return;
    }
    QCOMPARE(boxes.last().icon, dlg::Icon::Information);
    QCOMPARE(p().count(), before + 1);
    const QString db = p().db();
    // The new row is read as the one with the largest id.
    const qint64 id =
        TestDatabase::scalar(db, QStringLiteral("SELECT MAX(id) FROM fl")).toLongLong();
    QCOMPARE(p().name(id), stored);
    // A new category's pid equals its own id.
    QCOMPARE(p().pid(id), id);
    const qint64 fis1 =
        TestDatabase::scalar(db, QStringLiteral("SELECT fis1 FROM fl WHERE id=?"), {id})
            .toLongLong();
    const qint64 fis2 =
        TestDatabase::scalar(db, QStringLiteral("SELECT fis2 FROM fl WHERE id=?"), {id})
            .toLongLong();
    // fis1 holds the level-1 ancestor and fis2 the level-2 one, with 0 where that level is absent:
    // level 3 under 古钱 gives fis1=m_coins and fis2=m_old.
    QCOMPARE(fis1, parent.isEmpty() ? 0 : m_coins);
    QCOMPARE(fis2, parent == QLatin1String("old") ? m_old : 0);
    // Rebuilt with nothing selected; the new category sorts after its siblings.
    QVERIFY(p().rebuilt());
    QVERIFY(p().selected() == nullptr);
    // The name box goes back to the neutral text for its level.
    QCOMPARE(p().box(level)->text(), CategoryTreeController::neutralText(level));
    QVERIFY(p().names().contains(stored));
    if (level == 1)
        QCOMPARE(p().names().last(), stored);
    // The window's cached category names pick up the new row as well.
    QCOMPARE(m_h->window()->collection().categoryNames().name(id), stored);
}

void TestCategoryEdit::addNeedsALevel()
{
    // With no level chosen, the question is still asked first, and then an Exclamation box
    // refuses.
    expectAddQuestion();
    m_h->dialogs().expectMessage(QStringLiteral("请首先选择添加分类的级数！"));
    const qint64 before = p().count();
    p().button(QStringLiteral("XPButton13"))->click();
    QCOMPARE(m_h->dialogs().messages().last().icon, dlg::Icon::Exclamation);
    // No at the question: nothing at all.
    p().choose(1);
    TestHarness::typeText(p().box(1), QStringLiteral("玉器"));
    // Answering No leaves the fl table and the typed text untouched.
    m_h->dialogs().expectMessage(AddQuestion, dlg::Button::No);
    p().button(QStringLiteral("XPButton13"))->click();
    QCOMPARE(p().count(), before);
    QCOMPARE(p().box(1)->text(), QStringLiteral("玉器"));
}

void TestCategoryEdit::addUnderAParentGoneMeanwhile()
{
    p().click(5);
    p().choose(2);
    TestHarness::typeText(p().box(2), QStringLiteral("青花"));
    // Another program removes the parent before the add.
    TestDatabase::exec(p().db(), QStringLiteral("DELETE FROM fl WHERE id=?"), {m_ceramics});
    const qint64 before = p().count();
    expectAddQuestion();
    m_h->dialogs().expectMessage(QStringLiteral("上级分类“Tag”错误！"));
    p().button(QStringLiteral("XPButton13"))->click();
    QCOMPARE(m_h->dialogs().messages().last().icon, dlg::Icon::Critical);
    QCOMPARE(p().count(), before);
    QCOMPARE(p().names(), (QStringList{"钱币", "古钱", "唐代", "银元"}));
}

void TestCategoryEdit::renameRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Empty and blank-only names, and names holding ' " or *, share one refusal; a name over 25
    // characters gets its own.
    const QString refused = QStringLiteral("分类名称不允许为空或包含【'\"*】等字符！");
    QTest::newRow("empty") << "" << refused;
    QTest::newRow("blanks") << "   " << refused;
    QTest::newRow("star") << "古*钱" << refused;
    QTest::newRow("quote") << "古'钱" << refused;
    QTest::newRow("double quote") << "古\"钱" << refused;
    QTest::newRow("26 characters")
        << QString(26, QChar(u'钱')) << QStringLiteral("分类名称长度超过要求（最多25字符）！");
}

void TestCategoryEdit::renameRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Only the refusal box is queued: no confirmation is asked, and both the label and the stored
    // name stay 古钱.
    m_h->dialogs().expectMessage(message);
    p().editLabel(2, text);
    QCOMPARE(p().node(2)->text(0), QStringLiteral("古钱"));
    QCOMPARE(p().name(m_old), QStringLiteral("古钱"));
}

void TestCategoryEdit::renameKeepsTheNodeSelected()
{
    // Stored exactly as typed, blanks included; 25 characters fit.
    const QString typed = QStringLiteral("古钱币 ");
    m_h->dialogs().expectMessage(QStringLiteral("您确定要将分类名【古钱】修改为【古钱币 】吗？"),
                                 dlg::Button::Yes);
    m_h->dialogs().expectMessage(QStringLiteral("修改藏品分类名【古钱】为【古钱币 】完成！"));
    p().editLabel(2, typed);
    const auto boxes = m_h->dialogs().messages();
    // The question carries an Exclamation icon with No as the default, and then an Information box
    // confirms.
    QCOMPARE(boxes.at(0).icon, dlg::Icon::Exclamation);
    QCOMPARE(boxes.at(0).defaultButton, dlg::Button::No);
    QCOMPARE(boxes.at(1).icon, dlg::Icon::Information);
    QCOMPARE(p().name(m_old), typed);
    QCOMPARE(p().node(2)->text(0), typed);
    QCOMPARE(p().selected(), p().node(2));
    QCOMPARE(m_h->window()->collection().categoryNames().name(m_old), typed);

    const QString name25 = QString(25, QChar(u'钱'));
    // Prefixes match the boxes without spelling out the 25-character name.
    m_h->dialogs().expectMessagePrefix(QStringLiteral("您确定要将分类名"), dlg::Button::Yes);
    m_h->dialogs().expectMessagePrefix(QStringLiteral("修改藏品分类名"));
    p().editLabel(4, name25);
    QCOMPARE(p().name(m_silver), name25);
    // The renamed node stays selected, so the tree was not rebuilt from scratch.
    QCOMPARE(p().selected(), p().node(4));
}

void TestCategoryEdit::renameAnsweredNo()
{
    p().markNodes();
    // Answering No changes neither the file nor the label, and the tree is not rebuilt.
    m_h->dialogs().expectMessagePrefix(QStringLiteral("您确定要将分类名"), dlg::Button::No);
    p().editLabel(1, QStringLiteral("古币"));
    QCOMPARE(p().name(m_coins), QStringLiteral("钱币"));
    QCOMPARE(p().node(1)->text(0), QStringLiteral("钱币"));
    QVERIFY(!p().rebuilt());
}

void TestCategoryEdit::renameOfARowChangedMeanwhile()
{
    // Behind the window, the row no longer holds the name 古钱 that the node shows, so the rename
    // fails with a Critical box that names 古钱.
    TestDatabase::exec(p().db(), QStringLiteral("UPDATE fl SET fname='古泉' WHERE id=?"), {m_old});
    m_h->dialogs().expectMessagePrefix(QStringLiteral("您确定要将分类名"), dlg::Button::Yes);
    m_h->dialogs().expectMessage(
        QStringLiteral("在数据库中没有找到对应的分类名或ID错误，修改分类名【古钱】失败！"));
    p().editLabel(2, QStringLiteral("古钱币"));
    QCOMPARE(m_h->dialogs().messages().last().icon, dlg::Icon::Critical);
    QCOMPARE(p().name(m_old), QStringLiteral("古泉"));
    // Rebuilt from the stored state, nothing selected.
    QCOMPARE(p().node(2)->text(0), QStringLiteral("古泉"));
    QVERIFY(p().selected() == nullptr);
}

void TestCategoryEdit::deleteWithSubCategories()
{
    // A name with a place-holder of its own is shown as it is.
    TestDatabase::exec(p().db(), QStringLiteral("UPDATE fl SET fname='钱%2币' WHERE id=?"),
                       {m_coins});
    // Reloads the tree so that node 1 shows the changed name.
    p().controller()->loadTree(0);
    p().click(1);
    const qint64 before = p().count();
    m_h->dialogs().expectMessage(DeleteWarning, dlg::Button::Yes);
    // The %2 inside the name is not replaced. The count covers direct sub-categories only: 古钱 and
    // 银元, not 唐代 below 古钱.
    m_h->dialogs().expectMessage(
        QStringLiteral("您选择的分类【钱%2币】共有 2 个下级分类，暂时无法删除该分类！"));
    p().button(QStringLiteral("XPButton16"))->click();
    // Only the warning and the refusal appear: the naming question is skipped when sub-categories
    // exist.
    const auto boxes = m_h->dialogs().messages();
    QCOMPARE(boxes.at(0).icon, dlg::Icon::Exclamation);
    QCOMPARE(boxes.at(0).buttons, dlg::Buttons::YesNoCancel);
    QCOMPARE(boxes.at(0).defaultButton, dlg::Button::No);
    QCOMPARE(boxes.at(1).icon, dlg::Icon::Critical);
    QCOMPARE(p().count(), before);
}

void TestCategoryEdit::deleteCountsOnlyLiveItems_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<QList<int>>("dels"); // del of each item filed under the node
    QTest::addColumn<int>("live");
    QTest::newRow("level 1, all items deleted") << 5 << QList<int>{1, 2} << 0;
    QTest::newRow("level 1, two live items") << 5 << QList<int>{0, 1, 0} << 2;
    QTest::newRow("level 2, one live item") << 4 << QList<int>{0} << 1;
    QTest::newRow("level 3, all items deleted") << 3 << QList<int>{1} << 0;
    // Only del=0 counts as live: {0, 3} gives 1, so any nonzero del is left out.
    QTest::newRow("level 3, one live item") << 3 << QList<int>{0, 3} << 1;
}

void TestCategoryEdit::deleteCountsOnlyLiveItems()
{
    QFETCH(int, node);
    QFETCH(QList<int>, dels);
    QFETCH(int, live);
    // Maps the node index to its category: 5 Ceramics, 4 银元, 3 唐代.
    const qint64 id = node == 5 ? m_ceramics : (node == 4 ? m_silver : m_tang);
    for (const int del : dels) {
        // Each item is filed with the full chain of ancestors of its node, the same way init files
        // 唐代.
        const qint64 item = node == 5   ? m_h->addItem(QStringLiteral("瓶"), 1, id)
                            : node == 4 ? m_h->addItem(QStringLiteral("币"), 1, m_coins, id)
                                        : m_h->addItem(QStringLiteral("币"), 1, m_coins, m_old, id);
        m_h->setItemColumn(item, QStringLiteral("del"), del);
    }
    const QString name = p().node(node)->text(0);
    p().click(node);
    const qint64 before = p().count();
    // With live items, the refusal follows the warning directly and states the count, e.g. 2 for
    // {0, 1, 0}.
    if (live > 0) {
        m_h->dialogs().expectMessage(DeleteWarning, dlg::Button::Yes);
        m_h->dialogs().expectMessage(
            QStringLiteral("您选择的分类【%1】下共有 %2 条藏品记录，暂时无法删除该分类！")
                .arg(name)
                .arg(live));
    } else {
        expectDeleteQuestions(name);
        m_h->dialogs().expectMessage(QStringLiteral("删除分类【%1】完成！").arg(name));
    }
    p().button(QStringLiteral("XPButton16"))->click();
    if (live > 0) {
        QCOMPARE(m_h->dialogs().messages().last().icon, dlg::Icon::Critical);
        QCOMPARE(p().count(), before);
        return;
    }
    const auto boxes = m_h->dialogs().messages();
    // boxes.at(1) is the naming question; like the warning, it offers Yes, No and Cancel with No
    // as the default.
    QCOMPARE(boxes.at(1).icon, dlg::Icon::Exclamation);
    QCOMPARE(boxes.at(1).buttons, dlg::Buttons::YesNoCancel);
    QCOMPARE(boxes.at(1).defaultButton, dlg::Button::No);
    QCOMPARE(boxes.last().icon, dlg::Icon::Information);
    QCOMPARE(p().count(), before - 1);
    QVERIFY(!p().names().contains(name));
    // After a delete the tree is rebuilt with nothing selected.
    QVERIFY(p().selected() == nullptr);
}

void TestCategoryEdit::deleteAnsweredNo_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second"); // 0: not asked
    // Buttons are held as int in the table and cast back with dlg::Button.
    QTest::newRow("No at the first") << int(dlg::Button::No) << 0;
    QTest::newRow("Cancel at the first") << int(dlg::Button::Cancel) << 0;
    QTest::newRow("No at the second") << int(dlg::Button::Yes) << int(dlg::Button::No);
    QTest::newRow("Cancel at the second") << int(dlg::Button::Yes) << int(dlg::Button::Cancel);
}

void TestCategoryEdit::deleteAnsweredNo()
{
    QFETCH(int, first);
    QFETCH(int, second);
    p().click(5);
    p().markNodes();
    const qint64 before = p().count();
    m_h->dialogs().expectMessage(DeleteWarning, dlg::Button(first));
    // The second question is queued only when the first is answered Yes. Any No or Cancel stops
    // the delete, leaving Ceramics selected and the tree untouched.
    if (second != 0)
        m_h->dialogs().expectMessage(QStringLiteral("您确定要删除分类【Ceramics】吗？"),
                                     dlg::Button(second));
    p().button(QStringLiteral("XPButton16"))->click();
    QCOMPARE(p().count(), before);
    QVERIFY(!p().rebuilt());
    QCOMPARE(p().selected(), p().node(5));
}

void TestCategoryEdit::deleteWithoutSelection()
{
    // Without a clicked node, the delete stops before any question is asked.
    m_h->dialogs().expectMessage(QStringLiteral("请首先在分类结构图中选中要删除的分类！"));
    p().button(QStringLiteral("XPButton16"))->click();
    QCOMPARE(m_h->dialogs().messages().last().icon, dlg::Icon::Exclamation);
}

void TestCategoryEdit::deleteOfARowChangedMeanwhile()
{
    p().click(5);
    // The row is renamed after the click; both questions still name Ceramics as shown, the delete
    // fails, and the rebuilt tree shows Porcelain.
    TestDatabase::exec(p().db(), QStringLiteral("UPDATE fl SET fname='Porcelain' WHERE id=?"),
                       {m_ceramics});
    expectDeleteQuestions(QStringLiteral("Ceramics"));
    m_h->dialogs().expectMessage(
        QStringLiteral("在数据库中没有找到对应的分类名或ID错误，删除分类【Ceramics】失败！"));
    const qint64 before = p().count();
    p().button(QStringLiteral("XPButton16"))->click();
    QCOMPARE(m_h->dialogs().messages().last().icon, dlg::Icon::Critical);
    QCOMPARE(p().count(), before);
    QCOMPARE(p().node(5)->text(0), QStringLiteral("Porcelain"));
}

void TestCategoryEdit::deleteRechecksAfterTheQuestion()
{
    // Another program files an item under the category, then adds a
    // sub-category, while the last question is up.
    p().click(5);
    const qint64 before = p().count();
    m_h->dialogs().expectMessage(DeleteWarning, dlg::Button::Yes);
    // The callback files an item while the last question is up, after the first checks have
    // passed. The delete therefore has to count items again after the answer, and it refuses with
    // 1.
    m_h->dialogs().expectMessage(QStringLiteral("您确定要删除分类【Ceramics】吗？"),
                                 dlg::Button::Yes,
                                 [this] { m_h->addItem(QStringLiteral("瓶"), 1, m_ceramics); });
    m_h->dialogs().expectMessage(
        QStringLiteral("您选择的分类【Ceramics】下共有 1 条藏品记录，暂时无法删除该分类！"));
    p().button(QStringLiteral("XPButton16"))->click();
    QCOMPARE(p().count(), before);

    // Clearing the items lets the second round reach the sub-category check.
    TestDatabase::exec(p().db(), QStringLiteral("DELETE FROM cp WHERE f1=?"), {m_ceramics});
    m_h->dialogs().expectMessage(DeleteWarning, dlg::Button::Yes);
    m_h->dialogs().expectMessage(QStringLiteral("您确定要删除分类【Ceramics】吗？"),
                                 dlg::Button::Yes,
                                 [this] { m_h->addCategory(QStringLiteral("青花"), m_ceramics); });
    m_h->dialogs().expectMessage(
        QStringLiteral("您选择的分类【Ceramics】共有 1 个下级分类，暂时无法删除该分类！"));
    p().button(QStringLiteral("XPButton16"))->click();
    // The count rises by one: the sub-category added in the callback is there, and Ceramics is
    // kept.
    QCOMPARE(p().count(), before + 1);
}

XIULAN_TEST_MAIN(TestCategoryEdit)
#include "tst_categoryedit.moc"
