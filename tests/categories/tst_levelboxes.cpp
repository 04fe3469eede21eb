/*
 * Checks the three level name boxes and their option buttons on the category page, over a tree
 * seeded with 钱币, 古钱 under it and 唐代 under that, at nodes 1 to 3. Choosing a level needs a
 * suitable node clicked in the tree. When one is, the boxes for higher levels get ancestor names
 * and id tags, only the chosen box is enabled with a white background, and focus moves to it.
 * Other tests cover refused characters, tag reset on an empty or neutral box, the relation panel
 * caption, and a label edit running while a level name is being typed.
 */
#include "CategoryPage.h"
#include "TestMain.h"

#include <QGroupBox>
#include <QProcess>

class TestLevelBoxes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void parentRequired_data();
    void parentRequired();
    void choosingOpensTheBox_data();
    void choosingOpensTheBox();
    void anotherLevelReplacesTheChoice();
    void refusedCharacters_data();
    void refusedCharacters();
    void longNamesAreNotCut();
    void focusClearsTheNeutralText();
    void relationPanelIsACaption();
    void levelChosenWhileALabelIsEdited();

private:
    std::unique_ptr<TestHarness> m_h;
    std::unique_ptr<CategoryPage> m_page;
    // Ids kept from init to turn the tag placeholders of the data rows into numbers.
    qint64 m_coins = 0;
    qint64 m_old = 0;
    qint64 m_tang = 0;
};

void TestLevelBoxes::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_h->addItem(QStringLiteral("藏品"));
    m_coins = m_h->addCategory(QStringLiteral("钱币"));
    m_old = m_h->addCategory(QStringLiteral("古钱"), m_coins);
    m_tang = m_h->addCategory(QStringLiteral("唐代"), m_coins, m_old);
    m_page = std::make_unique<CategoryPage>(*m_h);
    QVERIFY(m_page->open());
}

void TestLevelBoxes::cleanup()
{
    if (m_h)
        VERIFY_BOXES(*m_h);
    m_page.reset();
    m_h.reset();
}

void TestLevelBoxes::parentRequired_data()
{
    QTest::addColumn<int>("clicked"); // node clicked first, 0 for none
    QTest::addColumn<int>("level");
    QTest::newRow("level 2, nothing clicked") << 0 << 2;
    QTest::newRow("level 3, nothing clicked") << 0 << 3;
    // Node 1 is at level 1, which cannot be the parent of a level-3 category.
    QTest::newRow("level 3, a level-1 node clicked") << 1 << 3;
}

void TestLevelBoxes::parentRequired()
{
    QFETCH(int, clicked);
    QFETCH(int, level);
    CategoryPage& p = *m_page;
    if (clicked > 0)
        p.click(clicked);
    // Focus starts in box 1 so the test can see it move to the tree on refusal.
    p.box(1)->setFocus();
    m_h->dialogs().expectMessage(QStringLiteral("请在分类结构树状图中选择上级分类！"));
    p.choose(level);
    QCOMPARE(m_h->dialogs().messages().last().icon, dlg::Icon::Exclamation);
    // On refusal the option stays unchecked and all three boxes stay disabled with the cream
    // background 255, 251, 239.
    QVERIFY(!p.option(level)->isChecked());
    QCOMPARE(QApplication::focusWidget(), p.tree());
    for (int n = 1; n <= 3; ++n) {
        QVERIFY(!p.box(n)->isEnabled());
        QCOMPARE(p.box(n)->palette().color(QPalette::Base), QColor(255, 251, 239));
    }
}

void TestLevelBoxes::choosingOpensTheBox_data()
{
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("tags"); // "c", "o": the ids of 钱币 and 古钱
    // A level-1 category needs no parent, so all boxes stay empty with tag 0 even with node 3
    // clicked.
    QTest::newRow("level 1") << 3 << 1 << QStringList{"", "", ""} << QStringList{"0", "0", "0"};
    QTest::newRow("level 2 under a level-1 node")
        << 1 << 2 << QStringList{"钱币", "", ""} << QStringList{"c", "0", "0"};
    // Clicking 唐代 at node 3 and choosing level 2 takes its level-1 ancestor 钱币 as the parent.
    QTest::newRow("level 2 under a level-3 node's ancestor")
        << 3 << 2 << QStringList{"钱币", "", ""} << QStringList{"c", "0", "0"};
    QTest::newRow("level 3") << 2 << 3 << QStringList{"钱币", "古钱", ""}
                             << QStringList{"c", "o", "0"};
}

void TestLevelBoxes::choosingOpensTheBox()
{
    QFETCH(int, clicked);
    QFETCH(int, level);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, tags);
    CategoryPage& p = *m_page;
    p.click(clicked);
    p.choose(level);
    QVERIFY(p.option(level)->isChecked());
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(p.box(n)->text(), texts[n - 1]);
        QString tag = tags[n - 1];
        // If 钱币 had id 2 and 古钱 id 3, the tags "c" and "o" would become "2" and "3".
        tag.replace(QLatin1Char('c'), QString::number(m_coins))
            .replace(QLatin1Char('o'), QString::number(m_old));
        QCOMPARE(p.box(n)->property("tag").toString(), tag);
        QCOMPARE(p.box(n)->isEnabled(), n == level);
        QCOMPARE(p.box(n)->palette().color(QPalette::Base),
                 n == level ? QColor(255, 255, 255) : QColor(255, 251, 239));
    }
    QCOMPARE(QApplication::focusWidget(), p.box(level));
}

void TestLevelBoxes::anotherLevelReplacesTheChoice()
{
    CategoryPage& p = *m_page;
    p.click(2);
    p.choose(3);
    TestHarness::typeText(p.box(3), QStringLiteral("宋代"));
    // A second click on the chosen level keeps the typed name.
    p.choose(3);
    QVERIFY(p.option(3)->isChecked());
    QCOMPARE(p.box(3)->text(), QStringLiteral("宋代"));
    // Switching to level 2 clears and disables box 3, while box 1 keeps its ancestor name.
    p.choose(2);
    QVERIFY(p.option(2)->isChecked());
    QVERIFY(!p.option(3)->isChecked());
    QVERIFY(!p.box(3)->isEnabled());
    QCOMPARE(p.box(3)->text(), QString());
    QCOMPARE(p.box(1)->text(), QStringLiteral("钱币"));
    // A node click puts the panel back to neutral.
    p.click(1);
    for (int n = 1; n <= 3; ++n)
        QVERIFY(!p.option(n)->isChecked());
    // A neutral box shows its level caption in place of a name.
    QCOMPARE(p.box(2)->text(), QStringLiteral("2级分类名称"));
}

void TestLevelBoxes::refusedCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("quote") << "宋'代"
                           << "宋代" << QStringList{"不允许的字符“'”！"};
    QTest::newRow("double quote") << "宋\"代"
                                  << "宋代" << QStringList{"不允许的字符“\"”！"};
    QTest::newRow("star") << "宋*"
                          << "宋" << QStringList{"不允许的字符“*”！"};
    // Pasted at once: the cleaning of the inner run speaks first.
    QTest::newRow("all three pasted")
        << "a'b\"c*d"
        << "abcd" << QStringList{"不允许的字符“*”！", "不允许的字符“\"”！", "不允许的字符“'”！"};
}

void TestLevelBoxes::refusedCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QStringList, messages);
    CategoryPage& p = *m_page;
    p.choose(1);
    for (const QString& m : messages)
        m_h->dialogs().expectMessage(m);
    // Several refusals come from one pasted insert; a single one is typed key by key.
    if (messages.size() > 1)
        p.box(1)->insert(typed);
    else
        TestHarness::typeText(p.box(1), typed);
    QCOMPARE(p.box(1)->text(), kept);
    // Each refusal box is an exclamation.
    for (const auto& box : m_h->dialogs().messages())
        if (box.text.startsWith(QStringLiteral("不允许")))
            QCOMPARE(box.icon, dlg::Icon::Exclamation);
    // Emptied, the box holds no category.
    p.box(1)->setProperty("tag", QStringLiteral("9"));
    p.box(1)->clear();
    QCOMPARE(p.box(1)->property("tag").toString(), QStringLiteral("0"));
}

void TestLevelBoxes::longNamesAreNotCut()
{
    CategoryPage& p = *m_page;
    p.choose(1);
    // Thirty characters are kept whole, with no length cut.
    const QString name = QString(30, QChar(u'瓷'));
    TestHarness::typeText(p.box(1), name);
    QCOMPARE(p.box(1)->text(), name);
}

void TestLevelBoxes::focusClearsTheNeutralText()
{
    CategoryPage& p = *m_page;
    QLineEdit* box = p.box(2);
    // The box is enabled and tagged by hand so that focus-in can be tested on its own.
    box->setEnabled(true);
    box->setProperty("tag", QStringLiteral("7"));
    box->setFocus();
    QCOMPARE(box->text(), QString());
    QCOMPARE(box->property("tag").toString(), QStringLiteral("0"));
    // A name is kept.
    box->setText(QStringLiteral("古钱"));
    // Focus leaves and comes back, and this time the typed name survives.
    p.tree()->setFocus();
    box->setFocus();
    QCOMPARE(box->text(), QStringLiteral("古钱"));
}

void TestLevelBoxes::relationPanelIsACaption()
{
    auto* panel = m_h->find<QGroupBox>(QStringLiteral("FrameRelation"));
    QVERIFY(panel);
    QCOMPARE(panel->title(), QStringLiteral("设置藏品分类从属关系（暂未开通）"));
    QVERIFY(panel->isEnabled());
    // The panel is enabled but holds no child widgets, only its title.
    QVERIFY(panel->findChildren<QWidget*>().isEmpty());
}

void TestLevelBoxes::levelChosenWhileALabelIsEdited()
{
    // Both at once on screen: a level-3 name being typed, and a node label in
    // its editor. XIULAN_SCREENSHOT=file.png takes a picture of the screen.
    CategoryPage& p = *m_page;
    // In tree order this gives 钱币 1, 古钱 2, 唐代 3, 银元 4 and 瓷器 5, so node 4 is 银元.
    m_h->addCategory(QStringLiteral("银元"), m_coins);
    m_h->addCategory(QStringLiteral("瓷器"));
    p.controller()->loadTree(0);
    p.click(2);
    p.choose(3);
    TestHarness::typeText(p.box(3), QStringLiteral("宋代"));
    QLineEdit* editor = p.startLabelEdit(4);
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    editor->setText(QStringLiteral("银元宝"));
    // The open label editor leaves the level-3 choice and its typed name alone.
    QVERIFY(p.option(3)->isChecked());
    QCOMPARE(p.box(3)->text(), QStringLiteral("宋代"));
    QVERIFY(p.box(3)->isEnabled());

    const QString shot = qEnvironmentVariable("XIULAN_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTest::qWait(200);
        // With a display it tries the external import command on the root window, and on failure,
        // or with no display, it grabs the main window.
        if (qEnvironmentVariableIsEmpty("DISPLAY") ||
            QProcess::execute(QStringLiteral("import"), {"-window", "root", shot}) != 0)
            QVERIFY(m_h->window()->grab().save(shot));
    }
    // Escape leaves the label as it was, without a box.
    QTest::keyClick(editor, Qt::Key_Escape);
    // Events are processed so the editor has closed before the label is read.
    QCoreApplication::processEvents();
    QCOMPARE(p.node(4)->text(0), QStringLiteral("银元"));
}

XIULAN_TEST_MAIN(TestLevelBoxes)
#include "tst_levelboxes.moc"
