/*
 * Tests deleting the current collection item with XPButton6, which asks three questions and then
 * shows a completion or error box; afterwards each test checks the item's row, its attachment
 * files, and the search shown again. Before each test, init builds a fresh harness with a default
 * database filled by fill(), starts the window and logs in. Each test queues the expected boxes
 * and answers on h.dialogs() in the order they appear, then clicks, and VERIFY_BOXES checks the
 * queue against what was shown. attachToStamp gives the stamp item stored files and an fj column,
 * so the delete has attachments to remove.
 */
#include "EditFixture.h"
#include "TestMain.h"

#include "browse/SearchController.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <sqlite3.h>

using namespace EditFixture;

namespace {

// The opening question's text is the same whether or not the item has attachments.
const QString First = QStringLiteral("您正在进行删除当前藏品数据的操作，您确定要继续吗？");

// Built rather than written out so the expected text matches exactly: the clause naming attachment
// files is present only when attachments is true.
QString second(bool attachments)
{
    return QStringLiteral("此项操作将彻底删除当前的藏品数据") +
           (attachments ? QStringLiteral("和附件文件") : QString()) +
           QStringLiteral("，您确定要继续吗？");
}

// Follows the same rule as second(): the attachment clause is added only when attachments is true.
QString last(bool attachments)
{
    return QStringLiteral("最后确认：您确定要彻底删除当前的藏品数据") +
           (attachments ? QStringLiteral("和附件文件") : QString()) + QStringLiteral("吗？");
}

// The database id goes in through %1, so id 7 gives a message containing "[数据库ID:7]".
QString done(qint64 id)
{
    return QStringLiteral("删除当前藏品数据[数据库ID:%1]完成！").arg(id);
}

} // namespace

// QTest runs each private slot as a test function, once per row of its *_data slot, with init
// before it and cleanup after it.
class TestDelete : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void questions_data();
    void questions();
    void declinedDeletesNothing_data();
    void declinedDeletesNothing();
    void rowThenFilesAreDeleted();
    void theSearchRunsAgain();
    void failedDeleteKeepsRowAndFiles_data();
    void failedDeleteKeepsRowAndFiles();
    void fileThatStaysIsNamed();

private:
    // Gives the stamp item two stored attachments and shows it again.
    QStringList attachToStamp(const QStringList& extra = {});
    // Turns an fj entry, written with backslashes, into a path under the harness's attachment
    // folder.
    QString storedPath(const QString& entry) const;
    // Rebuilt in init and dropped in cleanup, so no two test functions share a window or a
    // database.
    std::unique_ptr<TestHarness> m_h;
    // Ids of the items fill() made; these tests use stamp and coin.
    Catalog m_c;
};

void TestDelete::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    // The items are filled in before the window starts, so the started window works on a populated
    // database.
    m_c = fill(*m_h);
    m_h->startWindow();
    logIn(*m_h);
}

void TestDelete::cleanup()
{
    // Checked before the harness is reset, while its dialog record still exists.
    VERIFY_BOXES(*m_h);
    m_h.reset();
}

QString TestDelete::storedPath(const QString& entry) const
{
    QString relative = entry;
    // With folder F and entry "202612\\5_a.jpg", the result is "F/202612/5_a.jpg".
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return attachmentFolder(*m_h) + QLatin1Char('/') + relative;
}

QStringList TestDelete::attachToStamp(const QStringList& extra)
{
    TestHarness& h = *m_h;
    // Names carry the stamp id; with id 5 they are "202612\\5_a.jpg" and "202612\\5_b.pdf".
    QStringList entries = {QStringLiteral("202612\\%1_a.jpg").arg(m_c.stamp),
                           QStringLiteral("202612\\%1_b.pdf").arg(m_c.stamp)};
    // Only these two entries get files; callers write whatever their extra entries need
    // themselves.
    for (const QString& e : entries)
        writeFile(storedPath(e), "stored");
    // The last entry is the one previewed when the item is shown: a real file.
    const QStringList listed = extra + entries;
    // The returned list keeps the two real files at indexes 0 and 1, with extras after them, even
    // though fj lists the extras first.
    entries += extra;
    // The column is pipe-delimited with a pipe at each end; an extra {x} gives
    // "|x|202612\\5_a.jpg|202612\\5_b.pdf|".
    h.setItemColumn(m_c.stamp, QStringLiteral("fj"),
                    QLatin1Char('|') + listed.join(QLatin1Char('|')) + QLatin1Char('|'));
    // Searching again makes the window show the item with the new column.
    h.window()->search()->search();
    return entries;
}

void TestDelete::questions_data()
{
    QTest::addColumn<bool>("attachments");
    QTest::newRow("without attachments") << false;
    QTest::newRow("with attachments") << true;
}

void TestDelete::questions()
{
    QFETCH(bool, attachments);
    TestHarness& h = *m_h;
    // Only the row with attachments gives the item files, which changes the second and last
    // question texts.
    if (attachments)
        attachToStamp();
    h.dialogs().expectMessage(First, dlg::Button::Yes);
    h.dialogs().expectMessage(second(attachments), dlg::Button::Yes);
    h.dialogs().expectMessage(last(attachments), dlg::Button::Yes);
    h.dialogs().expectMessage(done(m_c.stamp));
    click(h, "XPButton6");
    VERIFY_BOXES(h);
    const auto boxes = h.dialogs().messages();
    // The first and last questions offer Yes/No/Cancel and the second only Yes/No; each defaults
    // to No.
    const dlg::Buttons buttons[] = {dlg::Buttons::YesNoCancel, dlg::Buttons::YesNo,
                                    dlg::Buttons::YesNoCancel};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(boxes.at(i).icon, dlg::Icon::Exclamation);
        QCOMPARE(boxes.at(i).buttons, buttons[i]);
        QCOMPARE(boxes.at(i).defaultButton, dlg::Button::No);
    }
    QCOMPARE(boxes.at(3).icon, dlg::Icon::Information);
    // fill() makes two items, as declinedDeletesNothing sees, so one is left.
    QCOMPARE(itemCount(h), 1);
}

void TestDelete::declinedDeletesNothing_data()
{
    QTest::addColumn<QList<int>>("answers"); // dlg::Button per question asked
    const int yes = int(dlg::Button::Yes), no = int(dlg::Button::No),
              cancel = int(dlg::Button::Cancel);
    // Each row lists answers only up to the refusal; no answer is queued for any later question.
    QTest::newRow("No at the first") << QList<int>{no};
    QTest::newRow("Cancel at the first") << QList<int>{cancel};
    QTest::newRow("No at the second") << QList<int>{yes, no};
    QTest::newRow("No at the last") << QList<int>{yes, yes, no};
    QTest::newRow("Cancel at the last") << QList<int>{yes, yes, cancel};
}

void TestDelete::declinedDeletesNothing()
{
    QFETCH(QList<int>, answers);
    TestHarness& h = *m_h;
    const QStringList entries = attachToStamp();
    // Texts with attachments, since attachToStamp gave the item its files.
    const QString texts[] = {First, second(true), last(true)};
    for (int i = 0; i < answers.size(); ++i)
        h.dialogs().expectMessage(texts[i], dlg::Button(answers.at(i)));
    click(h, "XPButton6");
    VERIFY_BOXES(h);
    // After a refusal both items remain, every file is kept, the stamp item stays on show and the
    // window is back to browsing.
    QCOMPARE(itemCount(h), 2);
    for (const QString& e : entries)
        QVERIFY(QFile::exists(storedPath(e)));
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("猴票"));
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
}

void TestDelete::rowThenFilesAreDeleted()
{
    TestHarness& h = *m_h;
    // An entry that would lie outside the attachment folder is never deleted.
    const QString outside = h.appPath() + QStringLiteral("/outside.txt");
    QVERIFY(writeFile(outside, "keep me"));
    // The extra entry climbs two levels out of the attachment folder; the test writes a file there
    // and checks that it survives.
    const QStringList entries = attachToStamp({QStringLiteral("..\\..\\outside.txt")});
    // Another item's file in the same month folder must survive, since only the stamp's entries
    // are removed.
    const QString other = QStringLiteral("202612\\%1_c.jpg").arg(m_c.coin);
    QVERIFY(writeFile(storedPath(other), "other item"));

    h.dialogs().expectMessage(First, dlg::Button::Yes);
    h.dialogs().expectMessage(second(true), dlg::Button::Yes);
    h.dialogs().expectMessage(last(true), dlg::Button::Yes);
    h.dialogs().expectMessage(done(m_c.stamp));
    click(h, "XPButton6");
    VERIFY_BOXES(h);

    // A null id shows the stamp's row no longer exists.
    QVERIFY(column(h, m_c.stamp, QStringLiteral("id")).isNull());
    // Only indexes 0 and 1 are real stored files; index 2 is the outside entry.
    QVERIFY(!QFile::exists(storedPath(entries.at(0))));
    QVERIFY(!QFile::exists(storedPath(entries.at(1))));
    QVERIFY(QFile::exists(outside));
    QVERIFY(QFile::exists(storedPath(other)));
    // The search ran again: the other item is on show.
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("开元通宝"));
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("1"));
}

void TestDelete::theSearchRunsAgain()
{
    TestHarness& h = *m_h;
    // These criteria find only the stamp item, as the next check shows.
    choose(h, 2); // 邮票
    click(h, "XPButton99");
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("猴票"));
    h.dialogs().expectMessage(First, dlg::Button::Yes);
    h.dialogs().expectMessage(second(false), dlg::Button::Yes);
    h.dialogs().expectMessage(last(false), dlg::Button::Yes);
    h.dialogs().expectMessage(done(m_c.stamp));
    // The search runs again after the delete, and with the stamp gone it finds nothing.
    h.dialogs().expectMessage(NotFound); // the same criteria find nothing now
    click(h, "XPButton6");
    VERIFY_BOXES(h);
    QCOMPARE(itemCount(h), 1);
    // With nothing on show, the delete button is disabled.
    QVERIFY(!h.button(QStringLiteral("XPButton6"))->isEnabled());
}

void TestDelete::failedDeleteKeepsRowAndFiles_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("refused by the database") << false;
    QTest::newRow("locked by another program") << true;
}

void TestDelete::failedDeleteKeepsRowAndFiles()
{
    QFETCH(bool, locked);
    TestHarness& h = *m_h;
    const QStringList entries = attachToStamp();
    sqlite3* other = nullptr;
    // A second connection takes the write lock with BEGIN IMMEDIATE, so the program's delete meets
    // a locked database.
    if (locked) {
        QCOMPARE(sqlite3_open(QFile::encodeName(db(h)).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
        // The trigger aborts every delete on cp, and its message '拒绝删除' is expected in the error
        // box.
        QVERIFY(TestDatabase::exec(db(h), QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON cp "
                                                         "BEGIN SELECT RAISE(ABORT, '拒绝删除'); "
                                                         "END")));
    }
    h.dialogs().expectMessage(First, dlg::Button::Yes);
    h.dialogs().expectMessage(second(true), dlg::Button::Yes);
    h.dialogs().expectMessage(last(true), dlg::Button::Yes);
    h.dialogs().expectMessage(
        QStringLiteral("删除当前藏品数据出现错误：") +
        (locked ? QStringLiteral("数据库文件正被其他程序使用（database is locked）")
                : QStringLiteral("数据不符合数据库的约束条件（拒绝删除）")));
    click(h, "XPButton6");
    // The lock is held for the whole click so that the delete meets it, then released before the
    // checks read the database.
    if (other) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    VERIFY_BOXES(h);
    // Only the error box is checked for its icon: it must be Critical.
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Critical);
    QCOMPARE(itemCount(h), 2);
    for (const QString& e : entries)
        QVERIFY(QFile::exists(storedPath(e)));
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("猴票"));
    // The window is enabled again after the error.
    QVERIFY(h.window()->isEnabled());
}

void TestDelete::fileThatStaysIsNamed()
{
    TestHarness& h = *m_h;
    // A folder under a stored name cannot be deleted as a file.
    const QString stuck = QStringLiteral("202612\\%1_stuck.jpg").arg(m_c.stamp);
    // Writing a file inside the stored name makes that name a folder, which a file delete cannot
    // remove.
    QVERIFY(writeFile(storedPath(stuck) + QStringLiteral("/inside"), "x"));
    // The stuck entry comes after the two real files in the returned list, so index 0 is still a
    // real file.
    const QStringList entries = attachToStamp({stuck});
    h.dialogs().expectMessage(First, dlg::Button::Yes);
    h.dialogs().expectMessage(second(true), dlg::Button::Yes);
    h.dialogs().expectMessage(last(true), dlg::Button::Yes);
    // The completion text is followed by CRLF and a line naming the entry as stored, with its
    // backslash.
    h.dialogs().expectMessage(done(m_c.stamp) + QStringLiteral("\r\n删除附件文件“") + stuck +
                              QStringLiteral("”失败！"));
    // The warning logged for the file that stays is expected, so it does not count as an
    // unexpected message.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("attachment not deleted")));
    click(h, "XPButton6");
    VERIFY_BOXES(h);
    // The row is deleted even though one file stays.
    QCOMPARE(itemCount(h), 1);
    QVERIFY(!QFile::exists(storedPath(entries.at(0))));
}

XIULAN_TEST_MAIN(TestDelete)
#include "tst_delete.moc"
