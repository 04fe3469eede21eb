/*
 * Drives the main window's search panel through a harness: each test starts from a fresh default
 * database holding five items in a three-level category tree, and a started window that already
 * shows a result with all five rows, on the last. Tests set combos and the keyword box by object
 * name, click the search, step or go-to buttons, and read back both the window's result ids,
 * turned into names by querying the database, and the name, count and position widgets. Every
 * message or input box must be queued on the harness's dialogs with expectMessage or expectInput
 * before the action that raises it; VERIFY_BOXES then checks what appeared against that queue.
 */
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "browse/ItemViewController.h"
#include "browse/SearchController.h"
#include "browse/SearchWatch.h"
#include "common/ClickLabel.h"
#include "store/database/SearchIndex.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

namespace {

// Expected whenever a search or a gotoId finds no rows.
const QString NotFound = QStringLiteral("没有找到符合要求的藏品记录！");

// Categories: 钱币 (with 古钱 > 唐代, and 机制币), 邮票.
struct Fixture {
    // Ids of the categories made by fill; tang sits under ancient, which sits under coins.
    qint64 coins, ancient, tang, machine, stamps;
};

// Item ids follow insertion order, 1 to 5: id 2 is the second item, id 3 the silver coin and id 4
// the stamp, which the id row of searchCases, singleRowStaysAtOne and gotoId rely on. Quantities
// and update dates are all distinct, so both sort orders in searchCases are fully fixed; ascending
// quantity gives 1, 2, 7, 12, 30.
Fixture fill(TestHarness& h)
{
    Fixture f;
    f.coins = h.addCategory(QStringLiteral("钱币"));
    f.stamps = h.addCategory(QStringLiteral("邮票"));
    f.ancient = h.addCategory(QStringLiteral("古钱"), f.coins);
    f.machine = h.addCategory(QStringLiteral("机制币"), f.coins);
    // A third-level category is given both its first- and second-level parents.
    f.tang = h.addCategory(QStringLiteral("唐代"), f.coins, f.ancient);
    // The update dates are out of id order, so the update-date row in searchCases can tell the two
    // orders apart.
    h.addItem(QStringLiteral("开元通宝"), 30, f.coins, f.ancient, f.tang,
              QStringLiteral("2026-03-01 08:00:00"));
    h.addItem(QStringLiteral("袁大头"), 7, f.coins, f.machine, 0,
              QStringLiteral("2026-01-01 08:00:00"));
    // This name holds '%', mixed-case letters and a blank, and the stamp's holds '_', feeding the
    // literal-match and letter-case rows.
    h.addItem(QStringLiteral("100%纯银 Silver Coin"), 2, f.coins, f.machine, 0,
              QStringLiteral("2026-05-01 08:00:00"));
    h.addItem(QStringLiteral("猴票 a_b"), 1, f.stamps, 0, 0, QStringLiteral("2026-02-01 08:00:00"));
    h.addItem(QStringLiteral("乾隆通宝"), 12, f.coins, f.ancient, 0,
              QStringLiteral("2026-04-01 08:00:00"));
    return f;
}

// One query per id against the cp table, keeping the result's own row order.
QStringList resultNames(MainWindow* w)
{
    QStringList names;
    for (const qint64 id : w->results().ids(nullptr))
        names.append(TestDatabase::scalar(w->collection().path(),
                                          QStringLiteral("SELECT name FROM cp WHERE id=?"), {id})
                         .toString());
    return names;
}

// Counts how often a widget was enabled or disabled.
class EnabledChanges : public QObject {
public:
    explicit EnabledChanges(QWidget* widget) { widget->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    // Never consumes an event (returns false); EnabledChange is sent on each change of the enabled
    // state, so a disable followed by an enable counts 2.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

} // namespace

class TestSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void searchCases_data();
    void searchCases();
    void numberFieldWithTextReportsError();
    void keywordRules_data();
    void keywordRules();
    void keywordTypedWithApostrophe();
    void placeholderFollowsFocus();
    void sortChangeDoesNotSearch();
    void shortcutLabels();
    void stepping();
    void quickSearchKeepsWindowEnabled();
    void singleRowStaysAtOne();
    void goTo_data();
    void goTo();
    void gotoId();
    void categoryChangeWhileBrowsingResetsView();
    void largeResultShowsLastRowFirst();
    void searchKeepsTheFocus();
    void longSearchStoppedWithEscape();

private:
    std::unique_ptr<TestHarness> m_h;
    // Value-initialised to zeros, then filled by fill in init for each test.
    Fixture m_f{};
};

void TestSearch::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_f = fill(*m_h);
    m_h->startWindow();
    // Fails the test before it acts if starting the window raised an unexpected box.
    VERIFY_BOXES(*m_h);
}

void TestSearch::cleanup()
{
    m_h.reset();
}

void TestSearch::searchCases_data()
{
    QTest::addColumn<QString>("level1");
    QTest::addColumn<QString>("level2");
    QTest::addColumn<QString>("level3");
    // field is the Combo4 index and order the Combo5 index; in these rows field 1 is the id, 2 the
    // name and 4 the quantity, while order 1 sorts by update date and 2 by quantity.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");

    // choose skips a combo whose text is empty, leaving that level on its first entry.
    const QString all;
    const QStringList everything = {"开元通宝", "袁大头", "100%纯银 Silver Coin", "猴票 a_b",
                                    "乾隆通宝"};
    QTest::newRow("nothing chosen") << all << all << all << 0 << "" << 0 << everything;
    QTest::newRow("level 1") << "钱币" << all << all << 0 << "" << 0
                             << QStringList{"开元通宝", "袁大头", "100%纯银 Silver Coin",
                                            "乾隆通宝"};
    QTest::newRow("level 2") << "钱币"
                             << "古钱" << all << 0 << "" << 0
                             << QStringList{"开元通宝", "乾隆通宝"};
    QTest::newRow("level 3") << "钱币"
                             << "古钱"
                             << "唐代" << 0 << "" << 0 << QStringList{"开元通宝"};
    QTest::newRow("id") << all << all << all << 1 << "3" << 0
                        << QStringList{"100%纯银 Silver Coin"};
    QTest::newRow("quantity") << all << all << all << 4 << "7" << 0 << QStringList{"袁大头"};
    QTest::newRow("name contains")
        << all << all << all << 2 << "通" << 0 << QStringList{"开元通宝", "乾隆通宝"};
    QTest::newRow("middle of name") << all << all << all << 2 << "大" << 0 << QStringList{"袁大头"};
    QTest::newRow("letter case") << all << all << all << 2 << "silver" << 0
                                 << QStringList{"100%纯银 Silver Coin"};
    QTest::newRow("percent literal")
        << all << all << all << 2 << "%" << 0 << QStringList{"100%纯银 Silver Coin"};
    QTest::newRow("underscore literal")
        << all << all << all << 2 << "_" << 0 << QStringList{"猴票 a_b"};
    QTest::newRow("keyword with category")
        << "钱币" << all << all << 2 << "宝" << 0 << QStringList{"开元通宝", "乾隆通宝"};
    // A keyword no item holds in field 3 gives an empty result, which raises NotFound.
    QTest::newRow("other column") << all << all << all << 3 << "x" << 0 << QStringList{};
    QTest::newRow("by update date")
        << all << all << all << 0 << "" << 1
        << QStringList{"袁大头", "猴票 a_b", "开元通宝", "乾隆通宝", "100%纯银 Silver Coin"};
    QTest::newRow("by quantity") << all << all << all << 0 << "" << 2
                                 << QStringList{"猴票 a_b", "100%纯银 Silver Coin", "袁大头",
                                                "乾隆通宝", "开元通宝"};
}

void TestSearch::searchCases()
{
    QFETCH(QString, level1);
    QFETCH(QString, level2);
    QFETCH(QString, level3);
    QFETCH(int, field);
    QFETCH(QString, keyword);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    TestHarness& h = *m_h;
    // Picks an entry by its text; index 0 is the all entry, so a name found there or not found at
    // all (-1) fails the check.
    auto choose = [&h](const char* combo, const QString& text) {
        if (text.isEmpty())
            return;
        QComboBox* c = h.combo(QLatin1String(combo));
        const int index = c->findText(text);
        QVERIFY2(index > 0, qPrintable(text));
        c->setCurrentIndex(index);
    };
    // Set top down, because each lower level's combo is filled from the choice above it.
    choose("Combo1", level1);
    choose("Combo2", level2);
    choose("Combo3", level3);
    h.combo(QStringLiteral("Combo4"))->setCurrentIndex(field);
    if (!keyword.isEmpty())
        h.edit(QStringLiteral("Text0"))->setText(keyword);
    h.combo(QStringLiteral("Combo5"))->setCurrentIndex(order);
    // Queued before the click, since the box is raised during it.
    if (expected.isEmpty())
        h.dialogs().expectMessage(NotFound);
    h.button(QStringLiteral("XPButton99"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(resultNames(h.window()), expected);
    QVERIFY(h.window()->isEnabled());
    // A search shows its last row, so name, count and position all follow the size: the level 1
    // row finds 4 items and shows the fourth at position 4.
    if (!expected.isEmpty()) {
        QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), expected.last());
        QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QString::number(expected.size()));
        QCOMPARE(h.label(QStringLiteral("Label10"))->text(), QString::number(expected.size()));
    } else {
        QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("-"));
        QVERIFY(!h.button(QStringLiteral("XPButton1"))->isEnabled());
    }
}

void TestSearch::numberFieldWithTextReportsError()
{
    TestHarness& h = *m_h;
    // Field 4 holds numbers; 'abc' raises no warning in the box, but the search fails with a
    // type-mismatch message and leaves no result on show.
    h.combo(QStringLiteral("Combo4"))->setCurrentIndex(4);
    h.edit(QStringLiteral("Text0"))->setText(QStringLiteral("abc"));
    h.dialogs().expectMessage(QStringLiteral("查看藏品数据时出现错误：类型不匹配"));
    h.button(QStringLiteral("XPButton99"))->click();
    VERIFY_BOXES(h);
    QVERIFY(h.window()->isEnabled());
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("-"));
    QVERIFY(h.edit(QStringLiteral("Text2"))->text().isEmpty());

    // A keyword left in the box while no field is chosen is ignored.
    h.combo(QStringLiteral("Combo4"))->setCurrentIndex(0);
    // Choosing no field disables the keyword box, and the search then matches all five items.
    QVERIFY(!h.edit(QStringLiteral("Text0"))->isEnabled());
    h.button(QStringLiteral("XPButton99"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("5"));
}

void TestSearch::keywordRules_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QStringList>("messages");
    // Each row gives the field index, the text set in one go, what the box keeps and the warnings
    // raised. For the id field offending characters are dropped and the rest kept, except letters,
    // which clear the box: '1.5' keeps 15, '-3' keeps 3, '12a' keeps nothing, and nine digits keep
    // the first eight.
    QTest::newRow("letters in id") << 1 << "12a"
                                   << "" << QStringList{"数据库ID字段的关键字只允许输入数字！"};
    QTest::newRow("decimal id") << 1 << "1.5"
                                << "15" << QStringList{"数据库ID字段的关键字只允许输入整数！"};
    QTest::newRow("negative id") << 1 << "-3"
                                 << "3" << QStringList{"数据库ID字段的关键字只允许输入正整数！"};
    QTest::newRow("nine digits") << 1 << "123456789"
                                 << "12345678"
                                 << QStringList{"数据库ID字段的关键字最多允许输入8位数字！"};
    QTest::newRow("apostrophe") << 2 << "a'b"
                                << "ab" << QStringList{"不允许的字符“'”！"};
    QTest::newRow("double quote") << 5 << "a\"b"
                                  << "ab" << QStringList{"不允许的字符“\"”！"};
    QTest::newRow("star") << 12 << "a*b"
                          << "ab" << QStringList{"不允许的字符“*”！"};
    // Leading and trailing blanks are trimmed without a warning.
    QTest::newRow("blanks trimmed") << 2 << "  元宝  "
                                    << "元宝" << QStringList{};
    QTest::newRow("id accepted") << 1 << "42"
                                 << "42" << QStringList{};
}

void TestSearch::keywordRules()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, left);
    QFETCH(QStringList, messages);
    TestHarness& h = *m_h;
    h.combo(QStringLiteral("Combo4"))->setCurrentIndex(field);
    for (const QString& m : messages)
        h.dialogs().expectMessage(m);
    h.edit(QStringLiteral("Text0"))->setText(typed);
    VERIFY_BOXES(h);
    QCOMPARE(h.edit(QStringLiteral("Text0"))->text(), left);
    // keywordOf reads the box as the search will; for a real keyword it returns the text
    // unchanged.
    QCOMPARE(SearchController::keywordOf(h.edit(QStringLiteral("Text0"))->text()), left);
    // Every warning raised here uses the exclamation icon and the application's title.
    for (const auto& box : h.dialogs().messages()) {
        QCOMPARE(box.icon, dlg::Icon::Exclamation);
        QCOMPARE(box.title, QStringLiteral("岫澜收藏品管理系统"));
    }
}

void TestSearch::keywordTypedWithApostrophe()
{
    TestHarness& h = *m_h;
    h.combo(QStringLiteral("Combo4"))->setCurrentIndex(2);
    QLineEdit* box = h.edit(QStringLiteral("Text0"));
    box->clear();
    h.dialogs().expectMessage(QStringLiteral("不允许的字符“'”！"));
    // Typed key by key rather than set: the apostrophe is refused on its keystroke and the
    // characters around it kept, so the name search still finds the item.
    TestHarness::typeText(box, QStringLiteral("开'元"));
    VERIFY_BOXES(h);
    QCOMPARE(box->text(), QStringLiteral("开元"));
    h.button(QStringLiteral("XPButton99"))->click();
    QCOMPARE(resultNames(h.window()), QStringList{QStringLiteral("开元通宝")});

    // A keyword typed for another field is checked again for the id field.
    h.dialogs().expectMessage(QStringLiteral("数据库ID字段的关键字只允许输入数字！"));
    h.combo(QStringLiteral("Combo4"))->setCurrentIndex(1);
    VERIFY_BOXES(h);
    // The text left from the name field holds non-digits, so switching to the id field clears the
    // box with the digits-only warning.
    QCOMPARE(box->text(), QString());
}

void TestSearch::placeholderFollowsFocus()
{
    TestHarness& h = *m_h;
    QLineEdit* box = h.edit(QStringLiteral("Text0"));
    h.window()->activateWindow();
    h.combo(QStringLiteral("Combo4"))->setCurrentIndex(2);
    // With a field chosen and no keyword, the unfocused box shows placeholder text; sending focus
    // events by hand toggles it without a real focus change.
    QCOMPARE(box->text(), QStringLiteral("无关键字"));
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(box, &in);
    QCOMPARE(box->text(), QString());
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(box, &out);
    QCOMPARE(box->text(), QStringLiteral("无关键字"));
    // keywordOf turns the placeholder back into an empty keyword, so it is never searched for.
    QCOMPARE(SearchController::keywordOf(box->text()), QString());
    VERIFY_BOXES(h);
}

void TestSearch::sortChangeDoesNotSearch()
{
    TestHarness& h = *m_h;
    // The startup result is on its last row, the fifth item.
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("乾隆通宝"));
    // Index 2 sorts by the sl column, quantity; changing it alone leaves the shown item, and only
    // the next search reorders, putting the largest quantity, 30, last.
    h.combo(QStringLiteral("Combo5"))->setCurrentIndex(2);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("乾隆通宝"));
    QCOMPARE(h.window()->search()->orderBy(), QStringLiteral("sl"));
    h.button(QStringLiteral("XPButton99"))->click();
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("开元通宝"));
}

void TestSearch::shortcutLabels()
{
    TestHarness& h = *m_h;
    // Each shortcut is a ClickLabel, clicked with the left mouse button.
    auto click = [&h](const char* name) {
        ClickLabel* label = h.find<ClickLabel>(QLatin1String(name));
        QVERIFY(label);
        QTest::mouseClick(label, Qt::LeftButton);
    };
    QComboBox* sort = h.combo(QStringLiteral("Combo5"));
    sort->setCurrentIndex(2);
    // Label32 steps the sort combo round: from index 2 it wraps to 0, then goes on to 1.
    click("Label32");
    QCOMPARE(sort->currentIndex(), 0);
    click("Label32");
    QCOMPARE(sort->currentIndex(), 1);

    h.combo(QStringLiteral("Combo1"))->setCurrentIndex(1);
    h.combo(QStringLiteral("Combo2"))->setCurrentIndex(1);
    // Label1 sets the first level back to all, which leaves the second level with a single entry.
    click("Label1");
    QCOMPARE(h.combo(QStringLiteral("Combo1"))->currentIndex(), 0);
    QCOMPARE(h.combo(QStringLiteral("Combo2"))->count(), 1);

    h.combo(QStringLiteral("Combo4"))->setCurrentIndex(2);
    h.edit(QStringLiteral("Text0"))->setText(QStringLiteral("宝"));
    // Label6 clears the keyword; Label5 clears the field choice, which disables the keyword box.
    click("Label6");
    QVERIFY(h.edit(QStringLiteral("Text0"))->text().isEmpty());
    click("Label5");
    QCOMPARE(h.combo(QStringLiteral("Combo4"))->currentIndex(), 0);
    QVERIFY(!h.edit(QStringLiteral("Text0"))->isEnabled());
    VERIFY_BOXES(h);
}

void TestSearch::stepping()
{
    TestHarness& h = *m_h;
    QAbstractButton* previous = h.button(QStringLiteral("XPButton1"));
    QAbstractButton* next = h.button(QStringLiteral("XPButton3"));
    QLabel* position = h.label(QStringLiteral("Label10"));
    // The startup result holds all five rows and sits on the last.
    QCOMPARE(position->text(), QStringLiteral("5"));
    next->click(); // past the last row: the first
    QCOMPARE(position->text(), QStringLiteral("1"));
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("开元通宝"));
    // Text14, Text15 and Text16 show the first, second and third category levels, each empty when
    // the item has no such level.
    QCOMPARE(h.edit(QStringLiteral("Text16"))->text(), QStringLiteral("唐代"));
    previous->click(); // before the first row: the last
    QCOMPARE(position->text(), QStringLiteral("5"));
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("乾隆通宝"));
    QCOMPARE(h.edit(QStringLiteral("Text16"))->text(), QString());
    previous->click();
    QCOMPARE(position->text(), QStringLiteral("4"));
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("猴票 a_b"));
    QCOMPARE(h.edit(QStringLiteral("Text14"))->text(), QStringLiteral("邮票"));
    QCOMPARE(h.edit(QStringLiteral("Text15"))->text(), QString());
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("5"));
    QVERIFY(h.window()->isEnabled());
    VERIFY_BOXES(h);
}

void TestSearch::quickSearchKeepsWindowEnabled()
{
    TestHarness& h = *m_h;
    // A search that shows no busy box never disables the window, which
    // would repaint all of it.
    EnabledChanges changes(h.window());
    h.button(QStringLiteral("XPButton99"))->click();
    // Zero changes rather than merely enabled at the end: a disable followed by an enable would
    // count 2.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("5"));
    QVERIFY(h.window()->isEnabled());
    VERIFY_BOXES(h);
}

void TestSearch::singleRowStaysAtOne()
{
    TestHarness& h = *m_h;
    // gotoId(2) leaves a one-row result, so stepping in either direction wraps onto that same row.
    h.window()->search()->gotoId(2);
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("1"));
    for (const char* name : {"XPButton1", "XPButton3", "XPButton1"}) {
        h.button(QLatin1String(name))->click();
        QCOMPARE(h.label(QStringLiteral("Label10"))->text(), QStringLiteral("1"));
        QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("袁大头"));
    }
    VERIFY_BOXES(h);
}

void TestSearch::goTo_data()
{
    // answers feed successive input boxes; messages follow the refused answers, the last one when
    // the answer is empty or cancelled; position is the row on show afterwards.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("position");
    const QString retry = QStringLiteral("请输入 1 到 5 之间的整数！");
    const QString cancelled = QStringLiteral("“指定检索结果记录号”为空或已经取消！");
    // An empty or blank answer ends the prompt with the cancelled message and keeps row 5.
    QTest::newRow("empty") << QStringList{""} << QStringList{cancelled} << "5";
    QTest::newRow("blanks") << QStringList{"   "} << QStringList{cancelled} << "5";
    QTest::newRow("zero") << QStringList{"0", ""} << QStringList{retry, cancelled} << "5";
    QTest::newRow("count") << QStringList{"5"} << QStringList{} << "5";
    // 6 is out of range and refused, so the prompt is shown again and 2 is taken.
    QTest::newRow("count + 1") << QStringList{"6", "2"} << QStringList{retry} << "2";
    QTest::newRow("decimal") << QStringList{"1.5", "1"} << QStringList{retry} << "1";
    QTest::newRow("negative") << QStringList{"-2", "3"} << QStringList{retry} << "3";
    // Blanks around a number are trimmed, so ' 4 ' is accepted after the non-digit answer is
    // refused.
    QTest::newRow("letters") << QStringList{"二", " 4 "} << QStringList{retry} << "4";
    // More than eight digits has its own warning; the empty answer after it cancels.
    QTest::newRow("nine digits") << QStringList{"123456789", ""}
                                 << QStringList{QStringLiteral("最多只允许输入8位整数字符！"),
                                                cancelled}
                                 << "5";
}

void TestSearch::goTo()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, messages);
    QFETCH(QString, position);
    TestHarness& h = *m_h;
    // Boxes alternate: an answer, then its message when it is refused.
    for (int i = 0; i < answers.size(); ++i) {
        // Each input box is expected with the range prompt for a five-row result.
        h.dialogs().expectInput(answers[i],
                                QStringLiteral("请输入 1 到 5 之间的整数。\n(包括1或5)"));
        if (i < messages.size())
            h.dialogs().expectMessage(messages[i]);
    }
    h.button(QStringLiteral("XPButton2"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.label(QStringLiteral("Label10"))->text(), position);
    const QStringList names = resultNames(h.window());
    // Position is 1-based, so row 2 shows the second name in the result.
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), names.at(position.toInt() - 1));
    // The first recorded box is the input box, with its own title.
    const auto input = h.dialogs().boxes().constFirst();
    QCOMPARE(input.title, QStringLiteral("指定当前检索结果记录号"));
    // Messages about cancelling use the critical icon, all others the exclamation icon.
    for (const auto& box : h.dialogs().messages())
        QCOMPARE(box.icon, box.text.contains(QStringLiteral("取消")) ? dlg::Icon::Critical
                                                                     : dlg::Icon::Exclamation);
}

void TestSearch::gotoId()
{
    TestHarness& h = *m_h;
    // Category and sort are moved off their defaults so the checks below show that gotoId puts
    // them back.
    h.combo(QStringLiteral("Combo1"))->setCurrentIndex(2);
    h.combo(QStringLiteral("Combo5"))->setCurrentIndex(2);
    // gotoId searches by id alone: the first level returns to all, the field becomes id with the
    // id as keyword, the sort returns to index 0, and one row is found.
    h.window()->search()->gotoId(4);
    VERIFY_BOXES(h);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("猴票 a_b"));
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("1"));
    QCOMPARE(h.combo(QStringLiteral("Combo1"))->currentIndex(), 0);
    QCOMPARE(h.combo(QStringLiteral("Combo4"))->currentIndex(), 1);
    QCOMPARE(h.edit(QStringLiteral("Text0"))->text(), QStringLiteral("4"));
    QCOMPARE(h.combo(QStringLiteral("Combo5"))->currentIndex(), 0);

    // Deleted directly in the database, so the next gotoId finds nothing, raises NotFound and
    // clears the view.
    TestDatabase::exec(h.defaultDataPath(), QStringLiteral("DELETE FROM cp WHERE id=4"));
    h.dialogs().expectMessage(NotFound);
    h.window()->search()->gotoId(4);
    VERIFY_BOXES(h);
    QVERIFY(h.edit(QStringLiteral("Text2"))->text().isEmpty());
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("-"));
}

void TestSearch::categoryChangeWhileBrowsingResetsView()
{
    TestHarness& h = *m_h;
    QVERIFY(!h.edit(QStringLiteral("Text2"))->text().isEmpty());
    // Index 1 of the first level; the second level then lists that category's children below the
    // all entry.
    h.combo(QStringLiteral("Combo1"))->setCurrentIndex(1);
    QVERIFY(h.edit(QStringLiteral("Text2"))->text().isEmpty());
    // The result is withdrawn, so the next button is disabled as well.
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("-"));
    QVERIFY(!h.button(QStringLiteral("XPButton3"))->isEnabled());
    QStringList level2;
    for (int i = 0; i < h.combo(QStringLiteral("Combo2"))->count(); ++i)
        level2.append(h.combo(QStringLiteral("Combo2"))->itemText(i));
    QCOMPARE(level2, (QStringList{"=所有分类=", "古钱", "机制币"}));
    VERIFY_BOXES(h);
}

void TestSearch::largeResultShowsLastRowFirst()
{
    // More rows than a result holds ids for: counted, and read around the row on show.
    TestHarness& h = *m_h;
    // A recursive CTE inserts 30000 rows named with a prefix and their number, with quantity equal
    // to that number; after the five fixture items their ids run 6 to 30005, for a total of 30005.
    QVERIFY(
        TestDatabase::exec(h.defaultDataPath(),
                           QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                          "FROM n WHERE i < 30000) INSERT INTO cp (name, sl, "
                                          "ad, ud, fj) SELECT '批量' || i, i, '2026-01-01 "
                                          "00:00:00', '2026-01-01 00:00:00', '|' FROM n")));
    const int total = 30005;
    auto* count = h.label(QStringLiteral("Label8"));
    auto* position = h.label(QStringLiteral("Label10"));
    h.button(QStringLiteral("XPButton99"))->click();
    // isPaged marks a result that holds only part of its ids; the last row is still shown first
    // and the count covers every row.
    QVERIFY(h.window()->results().isPaged());
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("批量30000"));
    QVERIFY(h.window()->isEnabled());
    QCOMPARE(count->text(), QString::number(total));
    QCOMPARE(position->text(), QString::number(total));

    // Next from the last row wraps to the first fixture item at position 1, and previous wraps
    // straight back to the last.
    h.button(QStringLiteral("XPButton3"))->click();
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("开元通宝"));
    QCOMPARE(position->text(), QStringLiteral("1"));
    h.button(QStringLiteral("XPButton1"))->click();
    QCOMPARE(position->text(), QString::number(total));
    h.button(QStringLiteral("XPButton1"))->click();
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("批量29999"));
    QCOMPARE(position->text(), QString::number(total - 1));

    // Go to a row in the middle, far from every window read so far.
    h.dialogs().expectInput(QStringLiteral("15005"));
    h.button(QStringLiteral("XPButton2"))->click();
    QCOMPARE(position->text(), QStringLiteral("15005"));
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("批量15000"));
    // Next from a jumped-to row reads its neighbour, and the count stays the same.
    h.button(QStringLiteral("XPButton3"))->click();
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("批量15001"));
    QCOMPARE(count->text(), QString::number(total));

    // A keyword that matches most rows gives the same count.
    h.combo(QStringLiteral("Combo4"))->setCurrentIndex(2);
    h.edit(QStringLiteral("Text0"))->setText(QStringLiteral("批"));
    h.button(QStringLiteral("XPButton99"))->click();
    // Only the 30000 inserted names contain the character, so the count drops by the five fixture
    // items and the last inserted row is shown.
    QCOMPARE(count->text(), QStringLiteral("30000"));
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("批量30000"));
    VERIFY_BOXES(h);
}

void TestSearch::searchKeepsTheFocus()
{
    TestHarness& h = *m_h;
    // The window has to be active for the focus checks below to report a widget.
    QApplication::setActiveWindow(h.window());
    QVERIFY(QTest::qWaitForWindowActive(h.window()));
    QAbstractButton* search = h.button(QStringLiteral("XPButton99"));
    search->setFocus();
    // Space on the focused button clicks it as a keyboard user would; the search must leave the
    // focus where it was.
    QTest::keyClick(search, Qt::Key_Space);
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("5"));
    QCOMPARE(QApplication::focusWidget(), search);
    h.button(QStringLiteral("XPButton3"))->setFocus();
    // Stepping likewise leaves the focus on the step button.
    h.button(QStringLiteral("XPButton3"))->click();
    QCOMPARE(QApplication::focusWidget(), h.button(QStringLiteral("XPButton3")));
    VERIFY_BOXES(h);
}

void TestSearch::longSearchStoppedWithEscape()
{
    TestHarness& h = *m_h;
    // Long descriptions searched for a keyword that almost matches at every
    // character: a scan of seconds (without the index, which would rule the
    // rows out at once).
    StoreError error;
    QVERIFY(SearchIndex::drop(*h.window()->collection().database(), &error));
    // 300 rows whose description is 200000 'a' characters: hex of a 200000-byte zeroblob is 400000
    // zeros, and replacing each '00' pair gives 200000 'a'. With the fixture items the total is
    // 305.
    QVERIFY(TestDatabase::exec(
        h.defaultDataPath(),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "300) INSERT INTO cp (name, sl, ad, ud, fj, xx) SELECT '长文' || i, 1, "
                       "'2026-01-01 00:00:00', '2026-01-01 00:00:00', '|', "
                       "replace(hex(zeroblob(200000)), '00', 'a') FROM n")));

    auto* count = h.label(QStringLiteral("Label8"));
    auto* position = h.label(QStringLiteral("Label10"));
    QAbstractButton* search = h.button(QStringLiteral("XPButton99"));
    search->click();
    // Previous from the last row moves to row 304, the 299th inserted row.
    h.button(QStringLiteral("XPButton1"))->click();
    QCOMPARE(count->text(), QStringLiteral("305"));
    QCOMPARE(position->text(), QStringLiteral("304"));
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("长文299"));

    QLineEdit* keyword = h.edit(QStringLiteral("Text0"));
    // Field 12 is the field this test scans for the keyword, over the long descriptions inserted
    // above.
    h.combo(QStringLiteral("Combo4"))->setCurrentIndex(12);
    // The box keeps no more than the longest short field holds.
    keyword->setText(QString(300, QLatin1Char('a')));
    QCOMPARE(keyword->text().size(), 125);
    // 124 'a' then 'b' fills the 125-character limit and matches no description.
    keyword->setText(QString(124, QLatin1Char('a')) + QLatin1Char('b'));

    // Esc once the busy box shows; everything else typed meanwhile is ignored.
    bool boxSeen = false;
    bool windowClosed = false;
    // The click does not return until the search ends, so this 20 ms timer fires inside the
    // search's own event processing; it acts once, on the first poll that finds the busy box
    // visible.
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = h.window()->findChild<QProgressDialog*>(QStringLiteral("SearchBusy"));
        if (!box || !box->isVisible() || boxSeen)
            return;
        boxSeen = true;
        // The box has to be enabled to receive the Esc key.
        QVERIFY(box->isEnabled());
        // A step key press and a close request made during the search must have no effect: the
        // close is refused and the row on show stays.
        QTest::keyClick(h.button(QStringLiteral("XPButton3")), Qt::Key_Space);
        windowClosed = h.window()->close();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    poll.start();
    search->click();
    poll.stop();

    // Failing here means the search ended before the busy box appeared, so nothing was stopped.
    QVERIFY2(boxSeen, "the search ended before it showed that it was busy");
    QVERIFY(!windowClosed);
    QVERIFY(h.window()->isVisible());
    QVERIFY(h.window()->isEnabled());
    // After Esc the busy box is destroyed, not just hidden.
    QVERIFY(!h.window()->findChild<QProgressDialog*>(QStringLiteral("SearchBusy")));
    // The result shown before, on its row, as if nothing had happened.
    QCOMPARE(count->text(), QStringLiteral("305"));
    QCOMPARE(position->text(), QStringLiteral("304"));
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("长文299"));
    QVERIFY(h.window()->results().isShown());
    // The stopped search left the old result in place: next still moves from 304 to 305.
    h.button(QStringLiteral("XPButton3"))->click();
    QCOMPARE(position->text(), QStringLiteral("305"));
    VERIFY_BOXES(h);
}

XIULAN_TEST_MAIN(TestSearch)
#include "tst_search.moc"
