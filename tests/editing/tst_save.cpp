/*
 * Checks what the save button XPButton7 does in add and in modify mode: the order and wording of
 * the input checks, which columns a new row gets, that the window takes no input while writing,
 * that a failed write leaves neither a row nor a copied attachment file, and what happens when
 * another program changed or locked the item. Each test starts from a fresh harness with the
 * catalog filled, the window started and the user logged in. Every save is confirmed with Yes to
 * SaveQuestion, after which the expected outcome message is scripted. Some tests reach the
 * window's SQLite handle to add triggers, a probe function or query_only, or open a second
 * connection that holds the write lock.
 */
#include "EditFixture.h"
#include "TestMain.h"

#include "browse/SearchController.h"
#include "store/database/Database.h"

#include <QLabel>
#include <QTest>

#include <sqlite3.h>

using namespace EditFixture;

namespace {

// Written to both ad and ud of a new row, and to ud after a modify.
const QString Now = QStringLiteral("2026-12-12 10:20:30"); // the harness's clock
// Only the start of the critical quantity message: a description and a closing bracket follow,
// which saveChecks_data appends per case.
const QString QuantityError =
    QStringLiteral("数据错误：藏品数量请填写99999999以内的正整数！\r\n[错误描述:");

// What a probe function, called from a trigger, saw of the window.
struct Probe {
    QWidget* window = nullptr;
    QWidget* busy = nullptr;
    int calls = 0;
    // Copied from the window at the moment the trigger fires, that is while the row is being
    // written.
    bool windowEnabled = true;
    bool busyShown = false;
};

// Registered with sqlite3_create_function, which passes the Probe as user data; the NULL result
// makes the trigger's SELECT harmless to the write.
void probe(sqlite3_context* context, int, sqlite3_value**)
{
    auto* p = static_cast<Probe*>(sqlite3_user_data(context));
    ++p->calls;
    p->windowEnabled = p->window->isEnabled();
    p->busyShown = p->busy->isVisible();
    sqlite3_result_null(context);
}

} // namespace

class TestSave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void saveChecks_data();
    void saveChecks();
    void lengthChecksInOrder();
    void saveWritesEveryColumn();
    void windowTakesNoInputWhileWriting();
    void modifyKeepsAddedDateAndReplacesUpdated();
    void liveQuantity_data();
    void liveQuantity();
    void quantityTypedKeyByKey();
    void failedWriteLeavesNoRowAndNoFile_data();
    void failedWriteLeavesNoRowAndNoFile();
    void failedModifyKeepsTheStoredItem();
    void itemDeletedWhileModified();
    void changedMeanwhile_data();
    void changedMeanwhile();
    void lockedDatabaseKeepsTheTypedValues();

private:
    QLineEdit* edit(const char* name) { return m_h->edit(QString::fromLatin1(name)); }
    void startAdd();
    // Writes a file under the harness's sources folder and returns its path, ready to be put into
    // List1 as a pending attachment.
    QString source(const QString& name, const QByteArray& content = "data");
    std::unique_ptr<TestHarness> m_h;
    Catalog m_c;
};

void TestSave::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_c = fill(*m_h);
    m_h->startWindow();
    logIn(*m_h);
}

void TestSave::cleanup()
{
    VERIFY_BOXES(*m_h);
    m_h.reset();
}

void TestSave::startAdd()
{
    click(*m_h, "XPButton4");
    QCOMPARE(m_h->window()->mode().kind(), EditMode::Adding);
}

QString TestSave::source(const QString& name, const QByteArray& content)
{
    const QString path = m_h->path(QStringLiteral("sources/") + name);
    writeFile(path, content);
    return path;
}

// An empty refusal means the save must succeed; an empty focus means the focus is not checked;
// storedQuantity is compared only when the save succeeds.
void TestSave::saveChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("level1");
    QTest::addColumn<QString>("material");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("refusal"); // empty: saved
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("storedQuantity");

    const QString ok;
    QTest::newRow("name of blanks") << "   " << 1 << ""
                                    << "1"
                                    << "藏品名称不能为空！"
                                    << "Text2" << 0;
    QTest::newRow("no category") << "铜镜" << 0 << ""
                                 << "1"
                                 << "请选择藏品的分类！"
                                 << "Combo1" << 0;
    QTest::newRow("material of 126") << "铜镜" << 1 << QString(126, QLatin1Char('m')) << "1"
                                     << "材质 字段不能超过 125 个字符！"
                                     << "Text7" << 0;
    QTest::newRow("material of 125")
        << "铜镜" << 1 << QString(125, QLatin1Char('m')) << "1" << ok << "" << 1;
    // The limit counts characters, not bytes: 125 Chinese characters still save.
    QTest::newRow("125 Chinese characters")
        << "铜镜" << 1 << QString(125, QChar(u'瓷')) << "1" << ok << "" << 1;
    // The leading blank makes 126 characters; the case is refused, so the length is measured
    // before the name is trimmed.
    QTest::newRow("name of 126 with a leading blank")
        << QStringLiteral(" ") + QString(125, QLatin1Char('n')) << 1 << ""
        << "1"
        << "藏品名称 字段不能超过 125 个字符！"
        << "Text2" << 0;
    QTest::newRow("quantity 0") << "铜镜" << 1 << ""
                                << "0" << ok << "" << 0;
    QTest::newRow("quantity 99999999") << "铜镜" << 1 << ""
                                       << "99999999" << ok << "" << 99999999;
    QTest::newRow("empty quantity") << "铜镜" << 1 << ""
                                    << "" << QuantityError + "类型不匹配]"
                                    << "" << 0;
    // 1e9 gets through the live check but is refused here, with nothing inside the brackets.
    QTest::newRow("quantity 1e9") << "铜镜" << 1 << ""
                                  << "1e9" << QuantityError + "]"
                                  << "" << 0;
}

void TestSave::saveChecks()
{
    QFETCH(QString, name);
    QFETCH(int, level1);
    QFETCH(QString, material);
    QFETCH(QString, quantity);
    QFETCH(QString, refusal);
    QFETCH(QString, focus);
    QFETCH(int, storedQuantity);
    TestHarness& h = *m_h;
    startAdd();
    choose(h, level1);
    edit("Text2")->setText(name);
    edit("Text7")->setText(material);
    edit("Textsl")->setText(quantity);
    const qint64 before = itemCount(h);

    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(refusal.isEmpty() ? AddDone : refusal);
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    const auto shown = h.dialogs().messages();
    // The question is the second-to-last box, the outcome the last.
    QCOMPARE(shown.at(shown.size() - 2).icon, dlg::Icon::Question);

    if (refusal.isEmpty()) {
        QCOMPARE(itemCount(h), before + 1);
        QCOMPARE(column(h, lastId(h), QStringLiteral("sl")).toInt(), storedQuantity);
        QCOMPARE(column(h, lastId(h), QStringLiteral("cz")).toString(), material);
        QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
        QCOMPARE(shown.constLast().icon, dlg::Icon::Information);
        return;
    }
    QCOMPARE(itemCount(h), before);
    QCOMPARE(h.window()->mode().kind(), EditMode::Adding);
    // Quantity errors are shown as Critical, every other refusal as Exclamation.
    QCOMPARE(shown.constLast().icon,
             refusal.startsWith(QuantityError) ? dlg::Icon::Critical : dlg::Icon::Exclamation);
    if (!focus.isEmpty())
        QCOMPARE(h.window()->focusWidget()->objectName(), focus);
    // Only the blank name is emptied; everything else stays for another try.
    QCOMPARE(edit("Text2")->text(), name.trimmed().isEmpty() ? QString() : name);
    QCOMPARE(edit("Text7")->text(), material);
    QCOMPARE(edit("Textsl")->text(), quantity);
}

void TestSave::lengthChecksInOrder()
{
    TestHarness& h = *m_h;
    startAdd();
    choose(h, 1);
    // All nine boxes get 126 characters. Each save reports only the first box still too long, in
    // this order, and puts the focus there; fixing that box to 125 characters moves the next save
    // on to the next box.
    const QList<QPair<const char*, QString>> fields = {
        {"Text2", "藏品名称"}, {"Text3", "自定义编号"}, {"Text4", "藏品状态"},
        {"Text5", "国别年代"}, {"Text6", "品相等级"},   {"Text7", "材质"},
        {"Text8", "尺寸"},     {"Text9", "重量"},       {"Text10", "估计价值"},
    };
    for (const auto& field : fields)
        edit(field.first)->setText(QString(126, QChar(u'字')));
    h.find<QPlainTextEdit>(QStringLiteral("Text11"))->setPlainText(QString(5000, QChar(u'长')));
    for (const auto& field : fields) {
        h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
        h.dialogs().expectMessage(field.second + QStringLiteral(" 字段不能超过 125 个字符！"));
        click(h, "XPButton7");
        VERIFY_BOXES(h);
        QCOMPARE(h.window()->focusWidget(), edit(field.first));
        edit(field.first)->setText(QString(125, QChar(u'字')));
    }
    // The description has no limit here.
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(AddDone);
    click(h, "XPButton7");
    // With every box fixed the save goes through, and the 5000-character description is stored
    // whole.
    QCOMPARE(column(h, lastId(h), QStringLiteral("xx")).toString().size(), 5000);
}

void TestSave::saveWritesEveryColumn()
{
    TestHarness& h = *m_h;
    // Sorting by update date is chosen before the add; after the save the search goes back to
    // index 0 and orders by id, which is how the new item ends up shown.
    h.combo(QStringLiteral("Combo5"))->setCurrentIndex(1); // sorted by update date
    startAdd();
    choose(h, 1, 1, 1);
    edit("Text2")->setText(QStringLiteral("  乾隆通宝  "));
    edit("Text3")->setText(QStringLiteral(" A-01 "));
    edit("Textsl")->setText(QStringLiteral("12"));
    const QStringList values = {"流通品", "清", "美品", "黄铜", "直径2.5厘米", "4克", "约200元"};
    const char* const boxes[] = {"Text4", "Text5", "Text6", "Text7", "Text8", "Text9", "Text10"};
    for (int i = 0; i < values.size(); ++i)
        edit(boxes[i])->setText(values.at(i));
    h.find<QPlainTextEdit>(QStringLiteral("Text11"))
        ->setPlainText(QStringLiteral("背宝泉\n'引号' \"双引号\" * %"));

    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(AddDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);

    const qint64 id = lastId(h);
    auto col = [&](const char* name) { return column(h, id, QString::fromLatin1(name)); };
    // Only the name loses its blanks; bh keeps them, and the quotes and wildcard characters in the
    // description are stored unchanged.
    QCOMPARE(col("name").toString(), QStringLiteral("乾隆通宝")); // only the name is trimmed
    QCOMPARE(col("bh").toString(), QStringLiteral(" A-01 "));
    QCOMPARE(col("sl").toInt(), 12);
    const char* const columns[] = {"zt", "gd", "pj", "cz", "cc", "zl", "jz"};
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(col(columns[i]).toString(), values.at(i));
    QCOMPARE(col("xx").toString(), QStringLiteral("背宝泉\n'引号' \"双引号\" * %"));
    // The three category columns hold the ids of the levels picked with choose(h, 1, 1, 1).
    QCOMPARE(col("f1").toLongLong(), m_c.coins);
    QCOMPARE(col("f2").toLongLong(), m_c.ancient);
    QCOMPARE(col("f3").toLongLong(), m_c.tang);
    QCOMPARE(col("ad").toString(), Now);
    QCOMPARE(col("ud").toString(), Now);
    QCOMPARE(col("del").toInt(), 0);
    // With no attachments, the attachment list column holds just the separator.
    QCOMPARE(col("fj").toString(), QStringLiteral("|"));

    // Reloaded in the id order, so the new item is the one shown.
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
    QCOMPARE(h.combo(QStringLiteral("Combo5"))->currentIndex(), 0);
    QCOMPARE(h.window()->search()->orderBy(), QStringLiteral("id"));
    QCOMPARE(edit("Text1")->text(), QString::number(id));
    QCOMPARE(edit("Text2")->text(), QStringLiteral("乾隆通宝"));
    QCOMPARE(h.label(QStringLiteral("Label11"))->text(),
             QStringLiteral("=== 查看藏品数据资料 ==="));
}

void TestSave::windowTakesNoInputWhileWriting()
{
    TestHarness& h = *m_h;
    Probe p;
    p.window = h.window();
    p.busy = h.find<QWidget>(QStringLiteral("Image6"));
    sqlite3* handle = h.window()->collection().database()->handle();
    // The probe function is added to the same connection the window writes through, so the trigger
    // below can call it during the save.
    QCOMPARE(sqlite3_create_function(handle, "probe", 0, SQLITE_UTF8, &p, probe, nullptr, nullptr),
             SQLITE_OK);
    QVERIFY(TestDatabase::exec(db(h), QStringLiteral("CREATE TRIGGER watch AFTER UPDATE OF fj ON "
                                                     "cp BEGIN SELECT probe(); END")));
    startAdd();
    choose(h, 1);
    edit("Text2")->setText(QStringLiteral("带附件"));
    // One attachment makes the save write fj, so the trigger fires exactly once.
    h.find<QListWidget>(QStringLiteral("List1"))->addItem(source(QStringLiteral("a.jpg")));
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(AddDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    QCOMPARE(p.calls, 1);
    // During the write the window was disabled and the busy image Image6 shown; afterwards both
    // are back.
    QVERIFY(!p.windowEnabled);
    QVERIFY(p.busyShown);
    QVERIFY(h.window()->isEnabled());
    QVERIFY(!p.busy->isVisible());
}

void TestSave::modifyKeepsAddedDateAndReplacesUpdated()
{
    TestHarness& h = *m_h;
    h.window()->search()->gotoId(m_c.coin);
    const QString added = column(h, m_c.coin, QStringLiteral("ad")).toString();
    click(h, "XPButton5");
    edit("Text2")->setText(QStringLiteral("开元通宝 背月"));
    // Only a level-1 category is picked, so the lower category columns are cleared to 0.
    choose(h, 2); // 邮票
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(ModifyDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);

    QCOMPARE(itemCount(h), 2);
    QCOMPARE(column(h, m_c.coin, QStringLiteral("ad")).toString(), added);
    QCOMPARE(column(h, m_c.coin, QStringLiteral("ud")).toString(), Now);
    QCOMPARE(column(h, m_c.coin, QStringLiteral("name")).toString(),
             QStringLiteral("开元通宝 背月"));
    QCOMPARE(column(h, m_c.coin, QStringLiteral("f1")).toLongLong(), m_c.stamps);
    QCOMPARE(column(h, m_c.coin, QStringLiteral("f2")).toLongLong(), 0);
    QCOMPARE(column(h, m_c.coin, QStringLiteral("f3")).toLongLong(), 0);
    // Shown again through its id, in browse.
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
    // After the save the item is searched again through its id, which lands in Text0 and leaves
    // exactly one result.
    QCOMPARE(edit("Text0")->text(), QString::number(m_c.coin));
    QCOMPARE(edit("Text2")->text(), QStringLiteral("开元通宝 背月"));
    QCOMPARE(edit("Text14")->text(), QStringLiteral("邮票"));
    QCOMPARE(h.window()->results().count(), 1);
}

void TestSave::liveQuantity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("left");

    // Each listed message must appear, in order; left is what remains in the box after the check
    // strips the refused characters.
    const QString whole = QStringLiteral("藏品数量只允许输入整数！");
    const QString positive = QStringLiteral("藏品数量只允许输入正整数！");
    QTest::newRow("1.5") << "1.5" << QStringList{whole} << "15";
    QTest::newRow("-3") << "-3" << QStringList{positive} << "3";
    // Nine digits are cut back to the first eight.
    QTest::newRow("nine digits") << "123456789" << QStringList{"藏品数量最多允许输入8位数字！"}
                                 << "12345678";
    QTest::newRow("abc") << "abc" << QStringList{"藏品数量只允许输入数字！"} << "";
    // "-1.5" loses both the point and the sign, giving "15", with two messages.
    QTest::newRow("-1.5") << "-1.5" << QStringList{whole, positive} << "15";
    QTest::newRow("1e9 passes") << "1e9" << QStringList{} << "1e9";
    QTest::newRow("eight digits") << "99999999" << QStringList{} << "99999999";
    QTest::newRow("empty") << "" << QStringList{} << "";
}

void TestSave::liveQuantity()
{
    QFETCH(QString, text);
    QFETCH(QStringList, messages);
    QFETCH(QString, left);
    TestHarness& h = *m_h;
    startAdd();
    for (const QString& m : messages)
        h.dialogs().expectMessage(m);
    edit("Textsl")->setText(text); // as pasted
    VERIFY_BOXES(h);
    for (const auto& box : h.dialogs().messages())
        QCOMPARE(box.icon, dlg::Icon::Exclamation);
    QCOMPARE(edit("Textsl")->text(), left);
}

void TestSave::quantityTypedKeyByKey()
{
    TestHarness& h = *m_h;
    // Browsing: no check at all.
    edit("Textsl")->setText(QStringLiteral("abc"));
    startAdd();
    QLineEdit* box = edit("Textsl");
    box->clear();
    h.dialogs().expectMessage(QStringLiteral("藏品数量只允许输入整数！"));
    // The point is refused as it is typed, leaving "15".
    QTest::keyClicks(box, QStringLiteral("1.5"));
    VERIFY_BOXES(h);
    QCOMPARE(box->text(), QStringLiteral("15"));
    h.dialogs().expectMessage(QStringLiteral("藏品数量最多允许输入8位数字！"));
    // The box reaches 8 digits at "15123456"; the final 7 is refused with the digit message and
    // the cursor stays at the end, position 8.
    QTest::keyClicks(box, QStringLiteral("1234567"));
    QCOMPARE(box->text(), QStringLiteral("15123456"));
    QCOMPARE(box->cursorPosition(), 8);
}

void TestSave::failedWriteLeavesNoRowAndNoFile_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("description");
    // The attachment list is written after the files are copied.
    QTest::newRow("attachment list refused")
        << "CREATE TRIGGER refuse BEFORE UPDATE OF fj ON cp WHEN NEW.fj <> '|' "
           "BEGIN SELECT RAISE(ABORT, '附件列表写入失败'); END"
        << "数据不符合数据库的约束条件（附件列表写入失败）";
    QTest::newRow("row refused") << "CREATE TRIGGER refuse BEFORE INSERT ON cp "
                                    "BEGIN SELECT RAISE(ABORT, '写入失败'); END"
                                 << "数据不符合数据库的约束条件（写入失败）";
    // An empty trigger means the database is switched to query_only instead; the description then
    // carries SQLite's own read-only text in round brackets.
    QTest::newRow("read-only")
        << ""
        << "数据库文件是只读的，无法写入数据（attempt to write a readonly database）";
}

void TestSave::failedWriteLeavesNoRowAndNoFile()
{
    QFETCH(QString, trigger);
    QFETCH(QString, description);
    TestHarness& h = *m_h;
    sqlite3* handle = h.window()->collection().database()->handle();
    if (trigger.isEmpty())
        QCOMPARE(sqlite3_exec(handle, "PRAGMA query_only=1", nullptr, nullptr, nullptr), SQLITE_OK);
    else
        QVERIFY(TestDatabase::exec(db(h), trigger));
    const QStringList filesBefore = storedFiles(h);
    const qint64 before = itemCount(h);

    startAdd();
    choose(h, 1, 1);
    edit("Text2")->setText(QStringLiteral("青花梅瓶"));
    edit("Text7")->setText(QStringLiteral("瓷"));
    QListWidget* list = h.find<QListWidget>(QStringLiteral("List1"));
    const QStringList pending = {source(QStringLiteral("front.jpg")),
                                 source(QStringLiteral("back.jpg"))};
    list->addItems(pending);

    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    // The failure text is SaveFailed, then the description, then a closing bracket.
    h.dialogs().expectMessage(SaveFailed + description + QLatin1Char(']'));
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Critical);

    QCOMPARE(itemCount(h), before);
    // The stored files are unchanged, so any files copied before the refusal were removed again.
    QCOMPARE(storedFiles(h), filesBefore);
    // Every typed value is still there for another try.
    QCOMPARE(h.window()->mode().kind(), EditMode::Adding);
    // The window is enabled again and the busy image hidden even though the write failed.
    QVERIFY(h.window()->isEnabled());
    QVERIFY(!h.find<QWidget>(QStringLiteral("Image6"))->isVisible());
    QCOMPARE(edit("Text2")->text(), QStringLiteral("青花梅瓶"));
    QCOMPARE(edit("Text7")->text(), QStringLiteral("瓷"));
    QCOMPARE(edit("Text15")->text(), QStringLiteral("古钱"));
    QCOMPARE(listEntries(h), pending);

    // Once the database takes writes again, the same panel saves.
    if (trigger.isEmpty())
        sqlite3_exec(handle, "PRAGMA query_only=0", nullptr, nullptr, nullptr);
    else
        QVERIFY(TestDatabase::exec(db(h), QStringLiteral("DROP TRIGGER refuse")));
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(AddDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    QCOMPARE(itemCount(h), before + 1);
    QCOMPARE(storedFiles(h).size(), filesBefore.size() + 2);
}

void TestSave::failedModifyKeepsTheStoredItem()
{
    TestHarness& h = *m_h;
    // The refusal fires on the fj update, which comes after the attachment file is copied.
    QVERIFY(TestDatabase::exec(db(h), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF fj "
                                                     "ON cp BEGIN SELECT RAISE(ABORT, '拒绝'); "
                                                     "END")));
    click(h, "XPButton5");
    edit("Text2")->setText(QStringLiteral("改名"));
    h.find<QListWidget>(QStringLiteral("List1"))->addItem(source(QStringLiteral("new.png")));
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(SaveFailed + QStringLiteral("数据不符合数据库的约束条件（拒绝）]"));
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    // The name change and the update time were rolled back with the refused attachment list, and
    // the copied file is gone.
    QCOMPARE(column(h, m_c.stamp, QStringLiteral("name")).toString(), QStringLiteral("猴票"));
    QCOMPARE(column(h, m_c.stamp, QStringLiteral("ud")).toString(),
             QStringLiteral("2026-04-01 09:30:00"));
    QVERIFY(storedFiles(h).isEmpty());
    // The editor stays open with the typed name.
    QCOMPARE(h.window()->mode().kind(), EditMode::Modifying);
    QCOMPARE(edit("Text2")->text(), QStringLiteral("改名"));
}

void TestSave::itemDeletedWhileModified()
{
    TestHarness& h = *m_h;
    click(h, "XPButton5");
    h.find<QListWidget>(QStringLiteral("List1"))->addItem(source(QStringLiteral("late.png")));
    // The edited row is deleted after the editor opened, so the save finds nothing to update and
    // reports that the record no longer exists.
    QVERIFY(TestDatabase::exec(db(h), QStringLiteral("DELETE FROM cp WHERE id=?"), {m_c.stamp}));
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(SaveFailed + QStringLiteral("该记录已不存在，可能已被删除]"));
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    // Only the other item remains, and the new attachment was not kept.
    QCOMPARE(itemCount(h), 1);
    QVERIFY(storedFiles(h).isEmpty());
    QCOMPARE(h.window()->mode().kind(), EditMode::Modifying);
}

void TestSave::changedMeanwhile_data()
{
    QTest::addColumn<dlg::Button>("answer");
    QTest::addColumn<QString>("stored"); // name in the row afterwards
    QTest::addColumn<QString>("shown");  // Text2 afterwards
    // Stored as an int because that is how the test compares the mode.
    QTest::addColumn<int>("mode");       // afterwards
    // Yes keeps the other program's change and shows it; No overwrites it with the typed name;
    // Cancel returns to the editor, leaving the stored row alone and the typed name in Text2.
    QTest::newRow("keep the other change") << dlg::Button::Yes << "猴票（另改）"
                                           << "猴票（另改）" << int(EditMode::Browsing);
    QTest::newRow("overwrite it") << dlg::Button::No << "改名"
                                  << "改名" << int(EditMode::Browsing);
    QTest::newRow("back to the editor") << dlg::Button::Cancel << "猴票（另改）"
                                        << "改名" << int(EditMode::Modifying);
}

void TestSave::changedMeanwhile()
{
    QFETCH(dlg::Button, answer);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(int, mode);
    TestHarness& h = *m_h;
    click(h, "XPButton5");
    edit("Text2")->setText(QStringLiteral("改名"));
    // Another program saves the same item meanwhile.
    QVERIFY(h.setItemColumn(m_c.stamp, QStringLiteral("name"), QStringLiteral("猴票（另改）")));
    QVERIFY(
        h.setItemColumn(m_c.stamp, QStringLiteral("ud"), QStringLiteral("2026-12-12 10:00:00")));
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessagePrefix(
        QStringLiteral("在您修改这件藏品期间，另一个程序已经修改并保存了它。"), answer);
    // Only overwriting goes on to write, so only then does the ModifyDone message follow.
    if (answer == dlg::Button::No)
        h.dialogs().expectMessage(ModifyDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    QCOMPARE(column(h, m_c.stamp, QStringLiteral("name")).toString(), stored);
    QCOMPARE(edit("Text2")->text(), shown);
    QCOMPARE(int(h.window()->mode().kind()), mode);
}

void TestSave::lockedDatabaseKeepsTheTypedValues()
{
    TestHarness& h = *m_h;
    startAdd();
    choose(h, 2);
    edit("Text2")->setText(QStringLiteral("纪念封"));
    h.find<QListWidget>(QStringLiteral("List1"))->addItem(source(QStringLiteral("cover.jpg")));

    // Another program holds the write lock.
    sqlite3* other = nullptr;
    // A second, independent connection on the same file; BEGIN IMMEDIATE takes the write lock and
    // holds it until COMMIT.
    QCOMPARE(sqlite3_open(QFile::encodeName(db(h)).constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessagePrefix(SaveFailed);
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    // The whole failure text is checked: SaveFailed, the lock description with SQLite's own
    // message, and the closing bracket.
    QCOMPARE(h.dialogs().messages().constLast().text,
             SaveFailed + QStringLiteral("数据库文件正被其他程序使用（database is locked）]"));
    // No file was stored, the item count stays 2, and the typed name and category are kept.
    QVERIFY(storedFiles(h).isEmpty());
    QCOMPARE(itemCount(h), 2);
    QCOMPARE(edit("Text2")->text(), QStringLiteral("纪念封"));
    QCOMPARE(edit("Text14")->text(), QStringLiteral("邮票"));

    // With the lock released, the same panel saves, adding the third item and its one attachment
    // file.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(AddDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    QCOMPARE(itemCount(h), 3);
    QCOMPARE(storedFiles(h).size(), 1);
}

XIULAN_TEST_MAIN(TestSave)
#include "tst_save.moc"
