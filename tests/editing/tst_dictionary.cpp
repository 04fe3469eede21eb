/*
 * Tests the dictionary pick list that showListdw opens under an edit box, and the settings panel
 * that edits and saves one field's dictionary words in the dw table. init makes one coin item and
 * two dw rows; the older row's words are never used, and both the pick list and the saves work on
 * the row with the highest id. Pick list tests put the window in Adding with startEditing, call
 * showListdw with a column number and a target box, then choose, dismiss or move focus, and check
 * the box's text and which widget has focus. Settings tests open the panel with openSettings,
 * click a field in List2, and press XPButton18 with queued answers, then check both the dw rows
 * and collection().dictionary().
 */
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "editing/DictionaryEditor.h"
#include "editing/DictionaryPickList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include <sqlite3.h>

namespace {

// Lines are CRLF-separated, with blank lines and a repeated word; wordsUnderTheField expects four
// entries in this order.
const QString Material = QStringLiteral("青铜\r\n\r\n黄铜\r\n\r\n\r\n白铜\r\n青铜\r\n");

// Item texts in row order, so comparisons cover order and duplicates.
QStringList entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

// Reads column dw<column> from the row with the highest id; column 7 queries dw7.
QString newestDw(const QString& db, int column)
{
    return TestDatabase::scalar(
               db, QStringLiteral("SELECT dw%1 FROM dw ORDER BY id DESC LIMIT 1").arg(column))
        .toString();
}

} // namespace

class TestDictionary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void nothingWhileBrowsing();
    void wordsUnderTheField();
    void f5AgainHidesTheList();
    void chosenWordGoesToTheCaret_data();
    void chosenWordGoesToTheCaret();
    void escapeInsertsNothing();
    void emptyListMovesOnToSave();
    void losingTheFocusHides();
    void descriptionBox();
    void wordsOfADictionaryText();

    void fieldClickShowsItsWords();
    void savingWritesTheNewestRow();
    void savingWithoutAFieldOrARow();
    void savingAnsweredNo();
    void failedWriteKeepsTheStoredWords();
    void screenshots();

private:
    void startEditing();
    void openSettings();
    void clickField(int row);
    // Both helpers go through the window each time, so they always return the window's current
    // pick list.
    QListWidget* list3() const { return m_h->window()->pickList()->list(); }
    DictionaryPickList* pick() const { return m_h->window()->pickList(); }

    std::unique_ptr<TestHarness> m_h;
};

void TestDictionary::init()
{
    m_h = std::make_unique<TestHarness>();
    TestHarness& h = *m_h;
    QVERIFY(h.createDefaultDatabase());
    const qint64 coins = h.addCategory(QStringLiteral("钱币"));
    h.addItem(QStringLiteral("开元通宝"), 3, coins);
    const QString db = h.defaultDataPath();
    // An older row whose words are never used, and the row in use.
    QVERIFY(TestDatabase::exec(db, QStringLiteral("INSERT INTO dw (dw5, dw7) VALUES (?, ?)"),
                               {QStringLiteral("旧词"), QStringLiteral("旧重量")}));
    QVERIFY(TestDatabase::exec(
        db, QStringLiteral("INSERT INTO dw (dw0, dw5, dw7, dw9) VALUES (?, ?, ?, ?)"),
        {QStringLiteral("青花\r\n粉彩"), Material, QStringLiteral("500克"),
         QStringLiteral("完好\r\n有修补")}));
    h.startWindow();
    // Focus checks need the window active.
    QApplication::setActiveWindow(h.window());
    // A display without a window manager (xvfb-run) may never activate it.
    if (!QTest::qWaitForWindowActive(h.window()))
        QVERIFY(QTest::qWaitForWindowExposed(h.window()));
}

void TestDictionary::cleanup()
{
    // Checked before the harness is reset, while its dialog record still exists.
    VERIFY_BOXES(*m_h);
    m_h.reset();
}

// Adding as the edit commands leave it: the mode set, the boxes unlocked,
// the save button enabled.
void TestDictionary::startEditing()
{
    TestHarness& h = *m_h;
    h.window()->mode().set(EditMode::Adding);
    h.button(QStringLiteral("XPButton7"))->setEnabled(true);
    // Text2 to Text10 are line edits; Text11 is a plain text edit and is unlocked separately.
    for (int n = 2; n <= 10; ++n)
        h.edit(QStringLiteral("Text%1").arg(n))->setReadOnly(false);
    h.find<QPlainTextEdit>(QStringLiteral("Text11"))->setReadOnly(false);
}

void TestDictionary::openSettings()
{
    // The input box that XPButton9 opens is answered with this text; it has to be queued before
    // the click.
    m_h->dialogs().expectInput(QStringLiteral("580417"));
    m_h->button(QStringLiteral("XPButton9"))->click();
    QVERIFY(m_h->find<QFrame>(QStringLiteral("Picture2"))->isVisible());
}

void TestDictionary::clickField(int row)
{
    auto* list2 = m_h->find<QListWidget>(QStringLiteral("List2"));
    // Clicking the item's centre inside the viewport goes through the list's mouse handling, as a
    // real user's click would.
    const QRect rect = list2->visualItemRect(list2->item(row));
    QTest::mouseClick(list2->viewport(), Qt::LeftButton, {}, rect.center());
}

void TestDictionary::nothingWhileBrowsing()
{
    TestHarness& h = *m_h;
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
    QLineEdit* text7 = h.edit(QStringLiteral("Text7"));
    pick()->showListdw(5, text7);
    // While browsing, showListdw shows no list.
    QVERIFY(!list3()->isVisible());
    // Left over from an edit that ended: F5 while browsing hides it.
    startEditing();
    pick()->showListdw(5, text7);
    QVERIFY(list3()->isVisible());
    h.window()->mode().set(EditMode::Browsing);
    // Once the mode is back to Browsing, the same call hides a list that is still showing.
    pick()->showListdw(5, text7);
    QVERIFY(!list3()->isVisible());
}

void TestDictionary::wordsUnderTheField()
{
    TestHarness& h = *m_h;
    startEditing();
    QLineEdit* text7 = h.edit(QStringLiteral("Text7"));
    text7->setFocus();
    pick()->showListdw(5, text7);
    QListWidget* list = list3();
    QVERIFY(list->isVisible());
    // Blank lines give no entries; words as typed, duplicates kept.
    QCOMPARE(entries(list), (QStringList{QStringLiteral("青铜"), QStringLiteral("黄铜"),
                                         QStringLiteral("白铜"), QStringLiteral("青铜")}));
    QCOMPARE(list->currentRow(), 0);
    QVERIFY(list->item(0)->isSelected());
    // Opening the list moves focus into it, with the first row current and selected.
    QCOMPARE(QApplication::focusWidget(), list);
    const QPoint boxBottom = text7->mapToGlobal(QPoint(0, text7->height()));
    // The list's top-left corner sits at the box's bottom-left corner, and the list is as wide as
    // the box.
    QCOMPARE(list->mapToGlobal(QPoint(0, 0)), boxBottom);
    QCOMPARE(list->width(), text7->width());
    // The list remembers which dictionary column it was opened for.
    QCOMPARE(pick()->field(), 5);
}

void TestDictionary::f5AgainHidesTheList()
{
    TestHarness& h = *m_h;
    startEditing();
    QLineEdit* text7 = h.edit(QStringLiteral("Text7"));
    text7->setText(QStringLiteral("铜"));
    text7->setFocus();
    pick()->showListdw(5, text7);
    // F5 pressed in the list closes it without inserting anything and gives focus back to the box.
    QTest::keyClick(list3(), Qt::Key_F5);
    QVERIFY(!list3()->isVisible());
    QCOMPARE(QApplication::focusWidget(), text7);
    QCOMPARE(text7->text(), QStringLiteral("铜"));
}

void TestDictionary::chosenWordGoesToTheCaret_data()
{
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    // Text2 holds "清乾隆年制瓶".
    QTest::newRow("three selected, Space")
        << 1 << 3 << -1 << false << 0 << QStringLiteral("清青花制瓶");
    // Start 4 with length -3 selects the same three characters backwards, and the result is the
    // same.
    QTest::newRow("three selected backwards, Space")
        << 4 << -3 << -1 << false << 0 << QStringLiteral("清青花制瓶");
    // With the caret at 5, just before the last character, the word is inserted there and nothing
    // is replaced.
    QTest::newRow("caret, Space") << -1 << 0 << 5 << false << 0
                                  << QStringLiteral("清乾隆年制青花瓶");
    // With the caret at 0, row 1 is put in front of the text.
    QTest::newRow("caret, double-click second word")
        << -1 << 0 << 0 << true << 1 << QStringLiteral("粉彩清乾隆年制瓶");
}

void TestDictionary::chosenWordGoesToTheCaret()
{
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(int, caret);
    QFETCH(bool, doubleClick);
    QFETCH(int, row);
    QFETCH(QString, expected);
    TestHarness& h = *m_h;
    startEditing();
    QLineEdit* text2 = h.edit(QStringLiteral("Text2"));
    text2->setText(QStringLiteral("清乾隆年制瓶"));
    text2->setFocus();
    // A negative selectionStart means no selection, and the caret value is used instead.
    if (selectionStart >= 0)
        text2->setSelection(selectionStart, selectionLength);
    else
        text2->setCursorPosition(caret);
    pick()->showListdw(0, text2);
    QListWidget* list = list3();
    QCOMPARE(QApplication::focusWidget(), list);
    if (doubleClick) {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        // A single click first makes the row current; the double-click then chooses it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    } else {
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Space);
    }
    QVERIFY(!list->isVisible());
    QCOMPARE(text2->text(), expected);
    QCOMPARE(QApplication::focusWidget(), text2);
}

void TestDictionary::escapeInsertsNothing()
{
    TestHarness& h = *m_h;
    startEditing();
    QLineEdit* text9 = h.edit(QStringLiteral("Text9"));
    text9->setText(QStringLiteral("约"));
    text9->setFocus();
    pick()->showListdw(7, text9);
    // The newest row's dw7 holds only "500克".
    QCOMPARE(entries(list3()), QStringList{QStringLiteral("500克")});
    QTest::keyClick(list3(), Qt::Key_Escape);
    QVERIFY(!list3()->isVisible());
    QCOMPARE(text9->text(), QStringLiteral("约"));
    QCOMPARE(QApplication::focusWidget(), text9);

    // Esc released anywhere in the window closes it as well.
    pick()->showListdw(7, text9);
    // The release is sent to an unrelated button, not to the list.
    QTest::keyRelease(h.button(QStringLiteral("XPButton99")), Qt::Key_Escape);
    QVERIFY(!list3()->isVisible());
    QCOMPARE(text9->text(), QStringLiteral("约"));
}

void TestDictionary::emptyListMovesOnToSave()
{
    TestHarness& h = *m_h;
    startEditing();
    QLineEdit* text3 = h.edit(QStringLiteral("Text3"));
    text3->setFocus();
    // Column 1 has no words in the newest row, so the list opens empty.
    pick()->showListdw(1, text3);
    QVERIFY(list3()->isVisible());
    QCOMPARE(list3()->count(), 0);
    // Space in an empty list inserts nothing and moves focus on to the save button XPButton7.
    QTest::keyClick(list3(), Qt::Key_Space);
    QVERIFY(!list3()->isVisible());
    QCOMPARE(text3->text(), QString());
    QCOMPARE(QApplication::focusWidget(), h.button(QStringLiteral("XPButton7")));
}

void TestDictionary::losingTheFocusHides()
{
    TestHarness& h = *m_h;
    startEditing();
    QLineEdit* text7 = h.edit(QStringLiteral("Text7"));
    pick()->showListdw(5, text7);
    QVERIFY(list3()->isVisible());
    // Moving focus elsewhere closes the list and inserts nothing.
    h.edit(QStringLiteral("Text8"))->setFocus();
    QVERIFY(!list3()->isVisible());
    QCOMPARE(text7->text(), QString());
}

void TestDictionary::descriptionBox()
{
    TestHarness& h = *m_h;
    startEditing();
    auto* text11 = h.find<QPlainTextEdit>(QStringLiteral("Text11"));
    text11->setPlainText(QStringLiteral("品相："));
    // With the caret at the end, the chosen word is appended to the text.
    text11->moveCursor(QTextCursor::End);
    text11->setFocus();
    pick()->showListdw(9, text11);
    QListWidget* list = list3();
    QCOMPARE(entries(list), (QStringList{QStringLiteral("完好"), QStringLiteral("有修补")}));
    // The page ends under the description box: the list stays on the page.
    QVERIFY(list->geometry().bottom() < list->parentWidget()->height());
    QCOMPARE(list->width(), text11->width());
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(text11->toPlainText(), QStringLiteral("品相：有修补"));
    QCOMPARE(QApplication::focusWidget(), text11);
}

void TestDictionary::wordsOfADictionaryText()
{
    // Lines split on CR, LF or CRLF; empty lines are dropped, while spaces inside a line are kept;
    // an empty string gives no words.
    QCOMPARE(DictionaryPickList::words(QStringLiteral("\r\n a \r\nb\n\nc\r")),
             (QStringList{QStringLiteral(" a "), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(DictionaryPickList::words(QString()), QStringList());
    // The editor stores line breaks as CRLF and shows them as LF.
    QCOMPARE(DictionaryEditor::storedText(QStringLiteral("a\nb")), QStringLiteral("a\r\nb"));
    QCOMPARE(DictionaryEditor::shownText(QStringLiteral("a\r\nb")), QStringLiteral("a\nb"));
}

void TestDictionary::fieldClickShowsItsWords()
{
    TestHarness& h = *m_h;
    openSettings();
    auto* list2 = h.find<QListWidget>(QStringLiteral("List2"));
    auto* text18 = h.find<QPlainTextEdit>(QStringLiteral("Text18"));
    // One row per field. Clicking row n edits column dwn, as rows 7 and 0 show in the save tests.
    QCOMPARE(list2->count(), 10);
    QVERIFY(text18->isReadOnly());
    clickField(5);
    // The stored CRLF text is shown with LF line breaks, blank lines included.
    QCOMPARE(text18->toPlainText(), QStringLiteral("青铜\n\n黄铜\n\n\n白铜\n青铜\n"));
    // Once a field is chosen, the box becomes editable with a white background and takes focus.
    QVERIFY(!text18->isReadOnly());
    QCOMPARE(text18->palette().color(QPalette::Base), QColor(255, 255, 255));
    QCOMPARE(QApplication::focusWidget(), text18);
}

void TestDictionary::savingWritesTheNewestRow()
{
    TestHarness& h = *m_h;
    const QString db = h.defaultDataPath();
    openSettings();
    clickField(7);
    QCOMPARE(h.find<QListWidget>(QStringLiteral("List2"))->item(7)->text(), QStringLiteral("重量"));
    h.find<QPlainTextEdit>(QStringLiteral("Text18"))->setPlainText(QStringLiteral("500克\n1千克"));
    h.dialogs().expectMessage(QStringLiteral("您要保存当前字段【重量】的数据词典内容吗？"),
                              dlg::Button::Yes);
    h.dialogs().expectMessage(QStringLiteral("保存当前字段【重量】的数据词典内容完成！"));
    h.button(QStringLiteral("XPButton18"))->click();
    VERIFY_BOXES(h);
    // The save asks a question first and confirms with an information box after writing.
    QCOMPARE(h.dialogs().messages().at(0).icon, dlg::Icon::Question);
    QCOMPARE(h.dialogs().messages().at(1).icon, dlg::Icon::Information);
    QCOMPARE(newestDw(db, 7), QStringLiteral("500克\r\n1千克"));
    // The older row with id 1 is left unchanged.
    QCOMPARE(TestDatabase::scalar(db, QStringLiteral("SELECT dw7 FROM dw WHERE id=1")).toString(),
             QStringLiteral("旧重量"));
    // The newest row is updated in place: its other columns keep their words.
    QCOMPARE(newestDw(db, 5), Material);

    // The next F5 has the new words at once.
    QCOMPARE(h.window()->collection().dictionary().at(7), QStringLiteral("500克\r\n1千克"));
    h.button(QStringLiteral("XPButton9"))->click();
    startEditing();
    pick()->showListdw(7, h.edit(QStringLiteral("Text9")));
    QCOMPARE(entries(list3()), (QStringList{QStringLiteral("500克"), QStringLiteral("1千克")}));
}

void TestDictionary::savingWithoutAFieldOrARow()
{
    TestHarness& h = *m_h;
    openSettings();
    h.dialogs().expectMessage(QStringLiteral("错误：没有选择字段！"));
    h.button(QStringLiteral("XPButton18"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Critical);

    // With the table empty, the question is still asked, then the save reports an error and
    // creates no row.
    QVERIFY(TestDatabase::exec(h.defaultDataPath(), QStringLiteral("DELETE FROM dw")));
    clickField(7);
    h.find<QPlainTextEdit>(QStringLiteral("Text18"))->setPlainText(QStringLiteral("1千克"));
    h.dialogs().expectMessage(QStringLiteral("您要保存当前字段【重量】的数据词典内容吗？"),
                              dlg::Button::Yes);
    h.dialogs().expectMessage(QStringLiteral("错误：数据库没有记录！"));
    h.button(QStringLiteral("XPButton18"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Critical);
    QCOMPARE(TestDatabase::scalar(h.defaultDataPath(), QStringLiteral("SELECT COUNT(*) FROM dw"))
                 .toLongLong(),
             0);
    // F5 shows what is stored.
    QCOMPARE(h.window()->collection().dictionary().at(7), QStringLiteral("500克"));
}

void TestDictionary::savingAnsweredNo()
{
    TestHarness& h = *m_h;
    openSettings();
    clickField(0);
    h.find<QPlainTextEdit>(QStringLiteral("Text18"))->setPlainText(QStringLiteral("斗彩"));
    h.dialogs().expectMessage(QStringLiteral("您要保存当前字段【藏品名称】的数据词典内容吗？"),
                              dlg::Button::No);
    h.button(QStringLiteral("XPButton18"))->click();
    VERIFY_BOXES(h);
    // Answering No leaves both the stored row and the in-memory words unchanged.
    QCOMPARE(newestDw(h.defaultDataPath(), 0), QStringLiteral("青花\r\n粉彩"));
    QCOMPARE(h.window()->collection().dictionary().at(0), QStringLiteral("青花\r\n粉彩"));
}

void TestDictionary::failedWriteKeepsTheStoredWords()
{
    TestHarness& h = *m_h;
    openSettings();
    clickField(7);
    h.find<QPlainTextEdit>(QStringLiteral("Text18"))->setPlainText(QStringLiteral("1千克"));

    // Another program holds the file locked while it is written.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(h.defaultDataPath()).constData(), &other), SQLITE_OK);
    // An exclusive transaction keeps the program from writing the file.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    h.dialogs().expectMessage(QStringLiteral("您要保存当前字段【重量】的数据词典内容吗？"),
                              dlg::Button::Yes);
    // Only the prefix is fixed; the rest of the message comes from the database error.
    h.dialogs().expectMessagePrefix(
        QStringLiteral("保存当前字段【重量】的数据词典内容时出现错误："));
    h.button(QStringLiteral("XPButton18"))->click();
    // The lock is released only after the click has returned.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Critical);
    // After the failed write, both the in-memory words and the stored row keep the old value.
    QCOMPARE(h.window()->collection().dictionary().at(7), QStringLiteral("500克"));
    QCOMPARE(newestDw(h.defaultDataPath(), 7), QStringLiteral("500克"));
}

void TestDictionary::screenshots()
{
    // Pictures of the pick list and the dictionary panel for a look, when asked
    // for; on a display (xvfb-run) the screen itself is taken.
    const QString dir = qEnvironmentVariable("XIULAN_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("set XIULAN_SCREENSHOT_DIR to write pictures of the dictionary");
    TestHarness& h = *m_h;
    // Waits 300 ms before each picture, then writes it under the given name in dir.
    auto take = [&](const QString& name) {
        QTest::qWait(300);
        const QString file = dir + QLatin1Char('/') + name;
        // With DISPLAY set, the external import command captures the root window; otherwise the
        // window is rendered with grab().
        if (qEnvironmentVariableIsSet("DISPLAY"))
            QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QStringLiteral("root"), file});
        else
            h.window()->grab().save(file);
    };
    startEditing();
    QLineEdit* text7 = h.edit(QStringLiteral("Text7"));
    text7->setFocus();
    pick()->showListdw(5, text7);
    take(QStringLiteral("picklist.png"));
    // The list is closed and the window set back to browsing before the settings panel is opened.
    QTest::keyClick(list3(), Qt::Key_Escape);
    h.window()->mode().set(EditMode::Browsing);
    openSettings();
    clickField(5);
    take(QStringLiteral("dictionary.png"));
}

XIULAN_TEST_MAIN(TestDictionary)
#include "tst_dictionary.moc"
