/*
 * Drives the whole main window through the test harness to check what entering add mode, entering
 * modify mode and cancelling do to the item panel, the search bar and the buttons. Each test
 * except addWithoutCategoriesOpensSettings gets a fresh harness from init. init creates the
 * default database, fills it with the catalog whose ids land in m_c, starts the window and logs
 * in, so these tests begin in Browsing with the default search on screen. Buttons are pressed by
 * object name through click: XPButton4 enters Adding, XPButton5 enters Modifying and XPButton8
 * cancels. Dialogs are scripted in advance with expectMessage or expectInput and checked
 * afterwards with VERIFY_BOXES.
 */
#include "EditFixture.h"
#include "TestMain.h"

#include "browse/SearchController.h"
#include "common/ClickLabel.h"
#include "editing/EditController.h"

#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace EditFixture;

namespace {

const QColor Red(255, 0, 0);
const QColor White(255, 255, 255);
// Cream is the background of the locked boxes the program fills itself (Text1, Text12, Text13 in
// add mode). The locked category boxes Text14 to Text16 stay White, so lock state and colour are
// checked separately.
const QColor Cream(255, 251, 239);

// The Base role is the background of an input widget, and it is what the tests compare to tell the
// two looks apart.
QColor base(QWidget* w)
{
    return w->palette().color(QPalette::Base);
}

// Text11 is the one plain-text box among the checked fields; every other widget passed here is a
// line edit.
bool readOnly(QWidget* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->isReadOnly();
    return qobject_cast<QPlainTextEdit*>(w)->isReadOnly();
}

} // namespace

// Each private slot is one test, run between init and cleanup; the _data slot feeds rows to the
// test of the same name.
class TestEditModes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void addShowsTheEditor();
    void addAsksForTheLoginFirst();
    void addWithoutCategoriesOpensSettings();
    void categoryChoiceIsEchoed();
    void categoryBoxesPointToTheLists();
    void idBoxPassesTheFocusOn();
    void nameTooltipShowsTheName();
    void f5AsksForTheDictionary_data();
    void f5AsksForTheDictionary();
    void modifyReadsTheItemAgain();
    void modifyOfALevel1Item();
    void modifyOfADeletedItemStaysInBrowse();
    void cancelOfAnAddReloads();
    void cancelOfAModifyShowsTheStoredValues();
    void cancelAnsweredNoKeepsEverything();

private:
    // The window must really be active before setFocus changes QApplication::focusWidget, which
    // the focus-redirect tests read.
    void activate();
    QLineEdit* edit(const char* name) { return m_h->edit(QString::fromLatin1(name)); }
    // Recreated in init and dropped in cleanup, so no database, window or scripted dialog carries
    // over from one test to the next.
    std::unique_ptr<TestHarness> m_h;
    // Ids of the rows and categories that fill created; tests compare stored columns against them.
    Catalog m_c;
};

void TestEditModes::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_c = fill(*m_h);
    m_h->startWindow();
    // Logging in up front lets XTButton-driven adds skip the login prompt; addAsksForTheLoginFirst
    // clears it again to test that prompt.
    logIn(*m_h);
}

void TestEditModes::cleanup()
{
    // Runs while the harness still exists, so a scripted dialog that never appeared fails the test
    // that scripted it.
    VERIFY_BOXES(*m_h);
    m_h.reset();
}

void TestEditModes::activate()
{
    MainWindow* w = m_h->window();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void TestEditModes::addShowsTheEditor()
{
    TestHarness& h = *m_h;
    click(h, "XPButton4");
    QCOMPARE(h.window()->mode().kind(), EditMode::Adding);
    QLabel* title = h.label(QStringLiteral("Label11"));
    QCOMPARE(title->text(), QStringLiteral("=== 添加新的藏品数据 ==="));
    QCOMPARE(title->palette().color(QPalette::WindowText), Red);

    // The category boxes hold prompts until a level is chosen, Text1, Text12 and Text13 hold
    // placeholders for values the program fills itself, and the quantity box Textsl starts at "1".
    const QList<QPair<const char*, QString>> texts = {
        {"Text1", "自动编号"},
        {"Text2", ""},
        {"Text3", ""},
        {"Textsl", "1"},
        {"Text4", ""},
        {"Text10", ""},
        {"Text12", "自动添加"},
        {"Text13", "自动添加"},
        {"Text14", "手动选择1级分类"},
        {"Text15", "手动选择2级分类"},
        {"Text16", "手动选择3级分类"},
    };
    for (const auto& [name, text] : texts)
        QCOMPARE(edit(name)->text(), text);
    QVERIFY(h.find<QPlainTextEdit>(QStringLiteral("Text11"))->toPlainText().isEmpty());

    // Locks and backgrounds.
    const QList<std::tuple<QString, bool, QColor>> looks = {
        {"Text1", true, Cream},   {"Text2", false, White},  {"Text3", false, White},
        {"Textsl", false, White}, {"Text4", false, White},  {"Text5", false, White},
        {"Text6", false, White},  {"Text7", false, White},  {"Text8", false, White},
        {"Text9", false, White},  {"Text10", false, White}, {"Text11", false, White},
        {"Text12", true, Cream},  {"Text13", true, Cream},  {"Text14", true, White},
        {"Text15", true, White},  {"Text16", true, White},
    };
    // QVERIFY2 puts the box name into the failure message, so a mismatch names the box.
    for (const auto& [name, locked, colour] : looks) {
        QWidget* w = h.find<QWidget>(name);
        QVERIFY2(readOnly(w) == locked, qPrintable(name));
        QVERIFY2(base(w) == colour, qPrintable(name));
    }

    // Of the twelve buttons checked, only these four may be enabled while adding; every other one
    // must be disabled.
    const QStringList enabled = {"XPButton7", "XPButton8", "XPButton77", "XPButton88"};
    for (const char* name :
         {"XPButton1", "XPButton2", "XPButton3", "XPButton4", "XPButton5", "XPButton6", "XPButton7",
          "XPButton8", "XPButton9", "XPButton77", "XPButton88", "XPButton99"}) {
        const QString n = QString::fromLatin1(name);
        QVERIFY2(h.button(n)->isEnabled() == enabled.contains(n), name);
    }

    // The search bar holds the reset criteria and takes no new ones.
    QCOMPARE(h.combo(QStringLiteral("Combo1"))->currentIndex(), 0);
    QCOMPARE(h.combo(QStringLiteral("Combo4"))->currentIndex(), 0);
    QVERIFY(!h.combo(QStringLiteral("Combo4"))->isEnabled());
    QVERIFY(!h.combo(QStringLiteral("Combo5"))->isEnabled());
    QCOMPARE(edit("Text0")->text(), QStringLiteral("无关键字"));
    QVERIFY(!edit("Text0")->isEnabled());
    QVERIFY(h.combo(QStringLiteral("Combo1"))->isEnabled());
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("-"));
    QCOMPARE(h.label(QStringLiteral("Label10"))->text(), QStringLiteral("-"));
    QVERIFY(!h.window()->results().isShown());

    // List1 holds pending attachment paths, so a new item starts with none.
    QCOMPARE(h.find<QListWidget>(QStringLiteral("List1"))->count(), 0);
    QCOMPARE(base(h.find<QListWidget>(QStringLiteral("List1"))), White);
    QVERIFY(h.find<QWidget>(QStringLiteral("Image1"))->isVisible());
    QVERIFY(h.find<QWidget>(QStringLiteral("Image2"))->isVisible());
    // Focus starts on XPButton8, the cancel button.
    QCOMPARE(h.window()->focusWidget(), h.button(QStringLiteral("XPButton8")));
}

// The first prompt is answered with an empty string, which counts as cancelled: the failure
// message appears and the mode stays Browsing. The second prompt gets a non-empty answer, after
// which the same click enters Adding.
void TestEditModes::addAsksForTheLoginFirst()
{
    TestHarness& h = *m_h;
    h.window()->login().setLoggedIn(false);
    h.dialogs().expectInput(QString()); // cancelled
    h.dialogs().expectMessage(QStringLiteral("输入的密码为空或取消，管理员登录失败！"));
    click(h, "XPButton4");
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);

    h.dialogs().expectInput(QStringLiteral("580417"));
    click(h, "XPButton4");
    QCOMPARE(h.window()->mode().kind(), EditMode::Adding);
}

void TestEditModes::addWithoutCategoriesOpensSettings()
{
    // A local harness with no fill call, so the database has no categories and no items; the first
    // search at startup therefore reports NotFound before the window is up.
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    logIn(h);
    h.dialogs().expectMessage(
        QStringLiteral("目前藏品数据库还没有任何分类，请首先设置添加藏品分类。"));
    click(h, "XPButton4");
    VERIFY_BOXES(h);
    // The warning carries the Exclamation icon, and instead of Adding the window switches to
    // Settings, where Picture2 is shown and XPButton9 is relabelled.
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Exclamation);
    QCOMPARE(h.window()->mode().kind(), EditMode::Settings);
    QVERIFY(h.find<QWidget>(QStringLiteral("Picture2"))->isVisible());
    QCOMPARE(h.button(QStringLiteral("XPButton9"))->text(), QStringLiteral("完成管理"));
}

void TestEditModes::categoryChoiceIsEchoed()
{
    TestHarness& h = *m_h;
    click(h, "XPButton4");
    choose(h, 1); // 钱币
    QCOMPARE(edit("Text14")->text(), QStringLiteral("钱币"));
    QCOMPARE(edit("Text15")->text(), QString());
    QCOMPARE(edit("Text16")->text(), QString());
    // choose takes one index per level; here level 2 and level 3 are picked as well, and their
    // names are echoed into Text15 and Text16.
    choose(h, 1, 1, 1);
    QCOMPARE(edit("Text15")->text(), QStringLiteral("古钱"));
    QCOMPARE(edit("Text16")->text(), QStringLiteral("唐代"));
    // Back to "=所有分类=" at level 2: that level shows empty.
    h.combo(QStringLiteral("Combo2"))->setCurrentIndex(0);
    QCOMPARE(edit("Text14")->text(), QStringLiteral("钱币"));
    QCOMPARE(edit("Text15")->text(), QString());
    QCOMPARE(edit("Text16")->text(), QString());
    QCOMPARE(h.window()->mode().kind(), EditMode::Adding);
}

void TestEditModes::categoryBoxesPointToTheLists()
{
    TestHarness& h = *m_h;
    // Activation first, so the focus checks below see real focus changes.
    activate();
    // Browsing: nothing happens.
    edit("Text15")->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), edit("Text15"));

    // In Adding, focusing a category box shows a prompt without an icon and moves the focus to the
    // matching combo, one level per case.
    click(h, "XPButton4");
    const struct {
        const char* box;
        const char* message;
        const char* combo;
    } cases[] = {{"Text14", "请手动选择1级分类。", "Combo1"},
                 {"Text15", "请手动选择2级分类。", "Combo2"},
                 {"Text16", "请手动选择3级分类。", "Combo3"}};
    for (const auto& c : cases) {
        h.dialogs().expectMessage(QString::fromUtf8(c.message));
        edit(c.box)->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), h.combo(QString::fromLatin1(c.combo)));
        QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::None);
    }
}

// Text1 never keeps focus: in Browsing a Tab focus and in Adding a mouse focus both move it on to
// Text2.
void TestEditModes::idBoxPassesTheFocusOn()
{
    TestHarness& h = *m_h;
    activate();
    edit("Text1")->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), edit("Text2"));
    click(h, "XPButton4");
    edit("Text1")->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), edit("Text2"));
}

void TestEditModes::nameTooltipShowsTheName()
{
    // The default search shows the stamp item, so Text2 already holds its name.
    QLineEdit* name = edit("Text2");
    QCOMPARE(name->text(), QStringLiteral("猴票"));
    // A mouse move with no buttons over the box is enough for the tooltip to be set to the box's
    // current text.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), name->mapToGlobal(QPointF(5, 5)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(name, &move);
    QCOMPARE(name->toolTip(), QStringLiteral("猴票"));
}

void TestEditModes::f5AsksForTheDictionary_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("field");
    const char* const boxes[] = {"Text2", "Text3", "Text4", "Text5",  "Text6",
                                 "Text7", "Text8", "Text9", "Text10", "Text11"};
    // Row i pairs box i with field index i, for example Text2 with 0 and Text11 with 9; this index
    // is the first argument of dictionaryRequested.
    for (int i = 0; i < 10; ++i)
        QTest::newRow(boxes[i]) << QString::fromLatin1(boxes[i]) << i;
}

void TestEditModes::f5AsksForTheDictionary()
{
    QFETCH(QString, box);
    QFETCH(int, field);
    TestHarness& h = *m_h;
    QWidget* widget = h.find<QWidget>(box);
    QSignalSpy spy(h.window()->editing(), &EditController::dictionaryRequested);

    // Only a key release counts, and only in Adding; the F5 here in Browsing and the F6 below in
    // Adding emit nothing.
    QTest::keyRelease(widget, Qt::Key_F5); // browsing: nothing
    QCOMPARE(spy.count(), 0);

    click(h, "XPButton4");
    QTest::keyRelease(widget, Qt::Key_F6); // another key: nothing
    QTest::keyRelease(widget, Qt::Key_F5);
    QCOMPARE(spy.count(), 1);
    // After the F5 in Adding exactly one signal was emitted, carrying the field index and the
    // widget that had the key.
    QCOMPARE(spy.at(0).at(0).toInt(), field);
    QCOMPARE(spy.at(0).at(1).value<QWidget*>(), widget);
}

void TestEditModes::modifyReadsTheItemAgain()
{
    TestHarness& h = *m_h;
    // Another change since the item was shown is what the editor shows.
    QVERIFY(h.setItemColumn(m_c.stamp, QStringLiteral("name"), QStringLiteral("庚申年猴票")));
    h.window()->search()->gotoId(m_c.coin);
    // The coin's material is changed after the coin is on screen, so Text7 showing the new value
    // proves that XPButton5 reads the row again instead of keeping the displayed texts.
    QVERIFY(h.setItemColumn(m_c.coin, QStringLiteral("cz"), QStringLiteral("铜")));
    click(h, "XPButton5");

    QCOMPARE(h.window()->mode().kind(), EditMode::Modifying);
    QCOMPARE(h.window()->mode().editedId(), m_c.coin);
    QVERIFY(!h.window()->results().isShown());
    QCOMPARE(h.label(QStringLiteral("Label11"))->text(), QStringLiteral("=== 修改藏品数据 ==="));
    QCOMPARE(h.label(QStringLiteral("Label11"))->palette().color(QPalette::WindowText), Red);
    QCOMPARE(edit("Text7")->text(), QStringLiteral("铜"));
    // In modify mode Text13 keeps its placeholder and adds the stored update time in brackets.
    QCOMPARE(edit("Text13")->text(), QStringLiteral("自动添加(上次:2026/3/1 8:00:00)"));
    QCOMPARE(h.combo(QStringLiteral("Combo1"))->currentText(), QStringLiteral("钱币"));
    QCOMPARE(h.combo(QStringLiteral("Combo2"))->currentText(), QStringLiteral("古钱"));
    QCOMPARE(h.combo(QStringLiteral("Combo3"))->currentText(), QStringLiteral("唐代"));
    QCOMPARE(edit("Text14")->text(), QStringLiteral("钱币"));
    QCOMPARE(edit("Text15")->text(), QStringLiteral("古钱"));
    QCOMPARE(edit("Text16")->text(), QStringLiteral("唐代"));
    // As in Adding, the search inputs other than Combo1 are locked and the results list is hidden.
    QVERIFY(!h.combo(QStringLiteral("Combo4"))->isEnabled());
    QVERIFY(!edit("Text0")->isEnabled());
    QVERIFY(!h.combo(QStringLiteral("Combo5"))->isEnabled());
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("-"));
    QVERIFY(!readOnly(edit("Text2")));
    QVERIFY(readOnly(edit("Text12")));
    QVERIFY(h.button(QStringLiteral("XPButton7"))->isEnabled());
    QVERIFY(!h.button(QStringLiteral("XPButton6"))->isEnabled());
    QVERIFY(h.find<QWidget>(QStringLiteral("Image1"))->isVisible());
    QCOMPARE(h.window()->focusWidget(), h.button(QStringLiteral("XPButton8")));
}

void TestEditModes::modifyOfALevel1Item()
{
    TestHarness& h = *m_h;
    // The default item is filed only at level 1, so the lower combos stay on index 0 and their
    // boxes stay empty.
    click(h, "XPButton5"); // 猴票, filed under 邮票 alone
    QCOMPARE(h.window()->mode().kind(), EditMode::Modifying);
    QCOMPARE(h.combo(QStringLiteral("Combo1"))->currentText(), QStringLiteral("邮票"));
    QCOMPARE(h.combo(QStringLiteral("Combo2"))->currentIndex(), 0);
    QCOMPARE(h.combo(QStringLiteral("Combo3"))->currentIndex(), 0);
    QCOMPARE(edit("Text14")->text(), QStringLiteral("邮票"));
    QCOMPARE(edit("Text15")->text(), QString());
    QCOMPARE(edit("Text16")->text(), QString());
}

void TestEditModes::modifyOfADeletedItemStaysInBrowse()
{
    TestHarness& h = *m_h;
    // The shown row is deleted behind the window; XPButton5 reads it again, finds nothing and
    // shows NotFound.
    QVERIFY(TestDatabase::exec(db(h), QStringLiteral("DELETE FROM cp WHERE id=?"), {m_c.stamp}));
    h.dialogs().expectMessage(NotFound);
    click(h, "XPButton5");
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().title, QStringLiteral("数据库检索结果"));
    // The window stays in Browsing with an emptied, read-only panel; save is disabled and add is
    // still available.
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
    QCOMPARE(edit("Text2")->text(), QString());
    QVERIFY(readOnly(edit("Text2")));
    QVERIFY(!h.button(QStringLiteral("XPButton7"))->isEnabled());
    QVERIFY(h.button(QStringLiteral("XPButton4"))->isEnabled());
}

void TestEditModes::cancelOfAnAddReloads()
{
    TestHarness& h = *m_h;
    click(h, "XPButton4");
    edit("Text2")->setText(QStringLiteral("未保存"));
    // The cancel question is answered Yes here; the checks below confirm it offered Yes and No
    // with No as the default.
    h.dialogs().expectMessage(CancelQuestion, dlg::Button::Yes);
    click(h, "XPButton8");
    VERIFY_BOXES(h);
    const auto question = h.dialogs().messages().constLast();
    QCOMPARE(question.icon, dlg::Icon::Question);
    QCOMPARE(question.buttons, dlg::Buttons::YesNo);
    QCOMPARE(question.defaultButton, dlg::Button::No);
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
    QCOMPARE(h.label(QStringLiteral("Label11"))->text(),
             QStringLiteral("=== 查看藏品数据资料 ==="));
    // Cancelling an add reruns the default search, so the panel shows the first stored item again
    // and the typed name is lost; the item count stays 2.
    QCOMPARE(edit("Text2")->text(), QStringLiteral("猴票")); // the default search again
    QVERIFY(readOnly(edit("Text2")));
    QCOMPARE(itemCount(h), 2);
}

void TestEditModes::cancelOfAModifyShowsTheStoredValues()
{
    TestHarness& h = *m_h;
    click(h, "XPButton5");
    edit("Text2")->setText(QStringLiteral("改过的名称"));
    edit("Textsl")->setText(QStringLiteral("99"));
    h.dialogs().expectMessage(CancelQuestion, dlg::Button::Yes);
    click(h, "XPButton8");
    // Cancelling a modify puts the stored values back into every changed box, and the row itself
    // was never written.
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
    QCOMPARE(edit("Text2")->text(), QStringLiteral("猴票"));
    QCOMPARE(edit("Textsl")->text(), QStringLiteral("1"));
    QCOMPARE(edit("Text13")->text(), QStringLiteral("2026/4/1 9:30:00"));
    QCOMPARE(column(h, m_c.stamp, QStringLiteral("name")).toString(), QStringLiteral("猴票"));
    QCOMPARE(h.window()->results().count(), 1);
}

void TestEditModes::cancelAnsweredNoKeepsEverything()
{
    TestHarness& h = *m_h;
    click(h, "XPButton4");
    choose(h, 1, 1);
    edit("Text2")->setText(QStringLiteral("乾隆通宝"));
    edit("Text7")->setText(QStringLiteral("黄铜"));
    edit("Textsl")->setText(QStringLiteral("12"));
    h.find<QPlainTextEdit>(QStringLiteral("Text11"))->setPlainText(QStringLiteral("背宝泉"));
    h.find<QListWidget>(QStringLiteral("List1"))->addItem(QStringLiteral("/tmp/pending.jpg"));
    // Answering No leaves the editor exactly as it was: texts, description, pending attachment and
    // the level-2 combo index all stay.
    h.dialogs().expectMessage(CancelQuestion, dlg::Button::No);
    click(h, "XPButton8");
    QCOMPARE(h.window()->mode().kind(), EditMode::Adding);
    QCOMPARE(edit("Text2")->text(), QStringLiteral("乾隆通宝"));
    QCOMPARE(edit("Text7")->text(), QStringLiteral("黄铜"));
    QCOMPARE(edit("Textsl")->text(), QStringLiteral("12"));
    QCOMPARE(edit("Text15")->text(), QStringLiteral("古钱"));
    QCOMPARE(h.find<QPlainTextEdit>(QStringLiteral("Text11"))->toPlainText(),
             QStringLiteral("背宝泉"));
    QCOMPARE(listEntries(h), QStringList{QStringLiteral("/tmp/pending.jpg")});
    QCOMPARE(h.combo(QStringLiteral("Combo2"))->currentIndex(), 1);
}

XIULAN_TEST_MAIN(TestEditModes)
#include "tst_editmodes.moc"
