/*
 * Tests how saving an item copies its attachment files: the naming rules of AttachmentCopier, the
 * names recorded in the fj column, the copy into month folders through a staging folder, and the
 * recovery of staging left behind at the next start. init builds a fresh harness with the fixture
 * catalogue and a logged-in window. Each test queues the message boxes it expects, clicks the
 * window's buttons and then checks the database, the files and the window. Hooks register an
 * SQLite function called by a trigger, so test code runs in the middle of the save's write, before
 * the commit.
 */
#include "EditFixture.h"
#include "TestMain.h"

#include "PermissionsEnforced.h"
#include "browse/SearchController.h"
#include "editing/AttachmentCopyProgress.h"
#include "store/attachments/AttachmentCopier.h"
#include "store/database/Database.h"
#include "store/model/ItemSave.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace EditFixture;

namespace {

// Stopped is the full text after a cancelled copy; SweepFailed is followed by the paths that could
// not be cleared.
const QString Stopped = QStringLiteral("已取消保存：附件文件没有复制完，藏品数据没有保存。");
const QString SweepFailed = QStringLiteral("上次未完成的藏品数据保存留下的附件文件无法整理，"
                                           "它们仍在以下位置，程序下次启动时会再试一次：\r\n");

// Runs a test's code from inside a write, through a trigger calling hook().
struct Hook {
    // Closure run each time the trigger calls hook(); captured state must outlive the trigger, so
    // tests drop the trigger before returning.
    std::function<void()> run;
};

// Takes the Hook from the function's user data, runs it and returns NULL, so the trigger's SELECT
// has no other effect.
void hookFunction(sqlite3_context* context, int, sqlite3_value**)
{
    static_cast<Hook*>(sqlite3_user_data(context))->run();
    sqlite3_result_null(context);
}

bool installHook(TestHarness& h, Hook* hook, const QString& trigger)
{
    // The function goes on the window's own connection, because the trigger fires inside the
    // window's write; the trigger itself is stored in the schema through a separate TestDatabase
    // call.
    sqlite3* handle = h.window()->collection().database()->handle();
    return sqlite3_create_function(handle, "hook", 0, SQLITE_UTF8, hook, hookFunction, nullptr,
                                   nullptr) == SQLITE_OK &&
           TestDatabase::exec(db(h), trigger);
}

QString staging(TestHarness& h)
{
    // The dot-named staging folder is what storedFiles leaves out.
    return attachmentFolder(h) + QStringLiteral("/.staging");
}

} // namespace

class TestAttachmentCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void namePart_data();
    void namePart();
    void fileNameFitsTheLimit_data();
    void fileNameFitsTheLimit();
    void storedNames_data();
    void storedNames();
    void missingSourceIsReportedAndTheRestKept();
    void newMonthFolderIsMade();
    void filesReachTheirMonthOnlyAfterTheCommit();
    void stoppedCopyLeavesTheItemUnsaved();
    void sourceTurnedPipeDoesNotHoldTheSave();
    void unplacedFileIsReportedAndPlacedAtTheNextStart();
    void failedListIsReportedInChinese();
    void startClearsWhatACutShortSaveLeft();

private:
    QString source(const QString& name, const QByteArray& content);
    std::unique_ptr<TestHarness> m_h;
    Catalog m_c;
};

void TestAttachmentCopy::init()
{
    // A new harness and database for every test, so files and rows never carry over.
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_c = fill(*m_h);
    m_h->startWindow();
    logIn(*m_h);
}

void TestAttachmentCopy::cleanup()
{
    VERIFY_BOXES(*m_h);
    m_h.reset();
}

QString TestAttachmentCopy::source(const QString& name, const QByteArray& content)
{
    // A failed write only warns; the test then fails on its later checks.
    const QString path = m_h->path(QStringLiteral("sources/") + name);
    if (!writeFile(path, content))
        qWarning() << "source not written:" << path;
    return path;
}

void TestAttachmentCopy::namePart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("part");
    QTest::newRow("plain") << "/home/u/a.jpg"
                           << "a.jpg";
    QTest::newRow("bar") << "/home/u/a|b.jpg"
                         << "a_b.jpg";
    QTest::newRow("colon") << "/home/u/c:d.jpg"
                           << "c_d.jpg";
    QTest::newRow("backslash") << "/home/u/e\\f.jpg"
                               << "e_f.jpg";
    QTest::newRow("no name") << "/home/u/"
                             << "";
    // 246 letters plus ".jpg" make 250 characters; only the last 200 are kept, so the first 50
    // letters go.
    const QString long250 = QString(246, QLatin1Char('x')) + QStringLiteral(".jpg");
    QTest::newRow("250 characters") << "/home/u/" + long250 << long250.right(200);
    const QString wide = QString(210, QChar(u'图')) + QStringLiteral("😀.png");
    // 210 CJK characters, one emoji and ".png" are 215 characters but 216 UTF-16 units; the last
    // 201 units are exactly 200 characters, since the emoji counts as one.
    QTest::newRow("characters, not code units") << "/p/" + wide << wide.right(201);
}

void TestAttachmentCopy::namePart()
{
    QFETCH(QString, path);
    QFETCH(QString, part);
    QCOMPARE(AttachmentCopier::namePart(path), part);
}

void TestAttachmentCopy::fileNameFitsTheLimit_data()
{
    // fileName joins the id, the counter k (left out when 0) and the name part with '_', keeping
    // the UTF-8 result within 255 bytes.
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << 0 << "a.jpg"
                           << "12_a.jpg";
    QTest::newRow("counter") << 2 << "a.jpg"
                             << "12_2_a.jpg";
    const QString ascii200 = QString(196, QLatin1Char('y')) + QStringLiteral(".jpg");
    // "12_1_" plus 200 ASCII characters is 205 bytes, so nothing is cut.
    QTest::newRow("200 ASCII characters fit") << 1 << ascii200 << "12_1_" + ascii200;
    // 200 Chinese characters are 600 bytes: the front goes, the end stays.
    const QString chinese = QString(196, QChar(u'瓷')) + QStringLiteral(".jpg");
    // 196 three-byte characters plus ".jpg" and "12_" come to 595 bytes; keeping 82 of them gives
    // 3 + 246 + 4 = 253 bytes, and 83 would give 256.
    QTest::newRow("200 Chinese characters")
        << 0 << chinese << "12_" + QString(82, QChar(u'瓷')) + QStringLiteral(".jpg");
}

void TestAttachmentCopy::fileNameFitsTheLimit()
{
    QFETCH(int, k);
    QFETCH(QString, part);
    QFETCH(QString, name);
    const QString made = AttachmentCopier::fileName(12, k, part);
    QCOMPARE(made, name);
    QVERIFY(made.toUtf8().size() <= 255);
}

void TestAttachmentCopy::storedNames_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("stored");
    // Stored names are a yyyyMM month folder, a backslash and the file name; the month comes from
    // the harness clock.
    const QString long250 = QString(246, QLatin1Char('l')) + QStringLiteral(".jpg");
    // The first copy of a name has no counter, the later ones get 1 and 2.
    QTest::newRow("the same file three times")
        << QStringList{"a.jpg", "a.jpg", "a.jpg"}
        << QStringList{"202612\\12_a.jpg", "202612\\12_1_a.jpg", "202612\\12_2_a.jpg"};
    QTest::newRow("a name of 250 characters")
        << QStringList{long250} << QStringList{"202612\\12_" + long250.right(200)};
    QTest::newRow("characters made safe")
        << QStringList{"a|b.jpg", "c:d.jpg", "e\\f.jpg"}
        << QStringList{"202612\\12_a_b.jpg", "202612\\12_c_d.jpg", "202612\\12_e_f.jpg"};
    QTest::newRow("Chinese name") << QStringList{"青花梅瓶 正面.png"}
                                  << QStringList{"202612\\12_青花梅瓶 正面.png"};
}

void TestAttachmentCopy::storedNames()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, stored);
    TestHarness& h = *m_h;
    // Makes the new item id 12, matching the 12 in the expected names.
    setNextId(h, 12);
    click(h, "XPButton4");
    choose(h, 1);
    h.edit(QStringLiteral("Text2"))->setText(QStringLiteral("带附件的藏品"));
    QListWidget* list = h.find<QListWidget>(QStringLiteral("List1"));
    QList<QByteArray> contents;
    for (int i = 0; i < sources.size(); ++i) {
        contents.append(QByteArray("content ") + QByteArray::number(i));
        list->addItem(source(sources.at(i), contents.constLast()));
    }
    // Expected boxes are queued before the click; the save question is answered Yes.
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(AddDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);

    QCOMPARE(lastId(h), 12);
    // fj holds the stored names, each one followed by '|' and the whole list opened by one.
    QCOMPARE(column(h, 12, QStringLiteral("fj")).toString(),
             QLatin1Char('|') + stored.join(QLatin1Char('|')) + QLatin1Char('|'));
    for (int i = 0; i < stored.size(); ++i) {
        QString path = attachmentFolder(h) + QLatin1Char('/') + stored.at(i);
        // The backslash in the recorded name is a folder separator on disk.
        path.replace(QStringLiteral("202612\\"), QStringLiteral("202612/"));
        // The last source of a shared name is the one on disk; each copy holds its own.
        QCOMPARE(readFile(path),
                 sources.count(sources.at(i)) > 1 ? contents.constLast() : contents.at(i));
    }
    // The reloaded window lists the item's attachments.
    QCOMPARE(listEntries(h), stored);
    // No source was touched, and nothing is left on the way.
    for (const QString& name : sources)
        QVERIFY(QFile::exists(h.path(QStringLiteral("sources/") + name)));
    // A completed save removes the staging folder.
    QVERIFY(!QFileInfo::exists(staging(h)));
}

void TestAttachmentCopy::missingSourceIsReportedAndTheRestKept()
{
    TestHarness& h = *m_h;
    // The old attachment is put straight into the database and onto disk, so the edit starts with
    // one entry.
    const QString old = QStringLiteral("202612\\%1_old.jpg").arg(m_c.stamp);
    QVERIFY(h.setItemColumn(m_c.stamp, QStringLiteral("fj"), QStringLiteral("|%1|").arg(old)));
    QVERIFY(writeFile(attachmentFolder(h) + QStringLiteral("/202612/%1_old.jpg").arg(m_c.stamp),
                      "old"));
    h.window()->search()->gotoId(m_c.stamp);
    click(h, "XPButton5");
    QCOMPARE(listEntries(h), QStringList{old});

    QListWidget* list = h.find<QListWidget>(QStringLiteral("List1"));
    const QString kept = source(QStringLiteral("d.jpg"), "d");
    const QString gone = source(QStringLiteral("gone.jpg"), "g");
    list->addItems({kept, gone});
    QVERIFY(QFile::remove(gone)); // removed before saving

    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    // A missing source adds a per-file line after ModifyDone, yet the box stays informational and
    // the item is still saved.
    h.dialogs().expectMessage(ModifyDone + QStringLiteral("保存附件文件“") + gone +
                              QStringLiteral("”失败！\r\n"));
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Information);
    const QString added = QStringLiteral("202612\\%1_d.jpg").arg(m_c.stamp);
    QCOMPARE(column(h, m_c.stamp, QStringLiteral("fj")).toString(),
             QStringLiteral("|%1|%2|").arg(old, added));
    QCOMPARE(listEntries(h), (QStringList{old, added}));
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
}

void TestAttachmentCopy::newMonthFolderIsMade()
{
    TestHarness& h = *m_h;
    // The month changed since the start, and the whole attachment folder is gone.
    QVERIFY(QDir(attachmentFolder(h)).removeRecursively());
    // A fixed clock in a new month sends the file to a new month folder and also sets the ad
    // column.
    h.clock().setFixed(QDateTime(QDate(2027, 1, 5), QTime(8, 0)));
    click(h, "XPButton4");
    choose(h, 1);
    h.edit(QStringLiteral("Text2"))->setText(QStringLiteral("新年"));
    h.find<QListWidget>(QStringLiteral("List1"))->addItem(source(QStringLiteral("n.jpg"), "n"));
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(AddDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    const qint64 id = lastId(h);
    QCOMPARE(column(h, id, QStringLiteral("fj")).toString(),
             QStringLiteral("|202701\\%1_n.jpg|").arg(id));
    // The month folder is created even though the whole attachment folder was deleted.
    QCOMPARE(storedFiles(h), QStringList{QStringLiteral("202701/%1_n.jpg").arg(id)});
    QCOMPARE(column(h, id, QStringLiteral("ad")).toString(), QStringLiteral("2027-01-05 08:00:00"));
}

void TestAttachmentCopy::filesReachTheirMonthOnlyAfterTheCommit()
{
    TestHarness& h = *m_h;
    // What lies where while the attachment list is written, before the commit.
    QStringList monthMeanwhile;
    // The trigger's WHEN skips an update that sets fj to a lone '|', so the hook sees only the
    // write of the real list.
    QStringList stagedMeanwhile;
    Hook hook{[&] {
        monthMeanwhile = storedFiles(h);
        for (const QString& folder : QDir(staging(h)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            stagedMeanwhile += QDir(staging(h) + QLatin1Char('/') + folder).entryList(QDir::Files);
    }};
    QVERIFY(installHook(h, &hook,
                        QStringLiteral("CREATE TRIGGER watch AFTER UPDATE OF fj ON cp "
                                       "WHEN NEW.fj <> '|' BEGIN SELECT hook(); END")));
    click(h, "XPButton5");
    QListWidget* list = h.find<QListWidget>(QStringLiteral("List1"));
    list->addItems({source(QStringLiteral("a.jpg"), "a"), source(QStringLiteral("b.jpg"), "b")});
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(ModifyDone);
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    QVERIFY(TestDatabase::exec(db(h), QStringLiteral("DROP TRIGGER watch")));

    QVERIFY(monthMeanwhile.isEmpty());
    // During the write the copies wait in staging as numbered .part files next to a manifest, and
    // no month folder holds them yet.
    QCOMPARE(stagedMeanwhile, (QStringList{QStringLiteral("1.part"), QStringLiteral("2.part"),
                                           QStringLiteral("manifest")}));
    QCOMPARE(storedFiles(h), (QStringList{QStringLiteral("202612/%1_a.jpg").arg(m_c.stamp),
                                          QStringLiteral("202612/%1_b.jpg").arg(m_c.stamp)}));
    QVERIFY(!QFileInfo::exists(staging(h)));
}

void TestAttachmentCopy::stoppedCopyLeavesTheItemUnsaved()
{
    TestHarness& h = *m_h;
    // 4 GB that take no room: the copy is long enough to be stopped.
    const QString big = h.path(QStringLiteral("sources/光盘映像.iso"));
    // Resizing an empty file to 4 GB leaves its contents unwritten, so it costs no disk space but
    // still takes a long copy.
    QVERIFY(QDir().mkpath(h.path(QStringLiteral("sources"))));
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(4) << 30));
    }
    const QString small = source(QStringLiteral("封面.jpg"), "cover");
    const qint64 before = itemCount(h);
    const QStringList filesBefore = storedFiles(h);
    click(h, "XPButton4");
    choose(h, 1);
    h.edit(QStringLiteral("Text2"))->setText(QStringLiteral("光盘"));
    QListWidget* list = h.find<QListWidget>(QStringLiteral("List1"));
    list->addItems({small, big});

    // Stops the copy through the box, once it is up.
    bool windowEnabled = true;
    // Filled in from the timer callback, since the progress box shows only while the save is
    // running.
    bool busyShown = false;
    int maximum = -1;
    QString title;
    QTimer poll;
    // Polls every 20 ms; once the box is visible it stops polling, records the window and box
    // state and clicks the box's only push button.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = h.window()->findChild<QProgressDialog*>(
            QString::fromLatin1(AttachmentCopyProgress::ObjectName));
        if (!box || !box->isVisible())
            return;
        poll.stop();
        windowEnabled = h.window()->isEnabled();
        busyShown = h.find<QLabel>(QStringLiteral("Image6"))->isVisible();
        maximum = box->maximum();
        title = box->windowTitle();
        auto* stop = box->findChild<QPushButton*>();
        QCOMPARE(stop->text(), QStringLiteral("取消"));
        stop->click();
    });
    poll.start(20);
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(Stopped);
    QElapsedTimer clock;
    clock.start();
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    // The stop must end the save well before all 4 GB could be copied.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Information);
    QVERIFY(!windowEnabled);
    QVERIFY(busyShown);
    QCOMPARE(maximum, 1000);
    QCOMPARE(title, QStringLiteral("保存藏品数据"));

    // Nothing stored, nothing copied, every value kept for another try.
    QCOMPARE(itemCount(h), before);
    QCOMPARE(storedFiles(h), filesBefore);
    QVERIFY(!QFileInfo::exists(staging(h)));
    QCOMPARE(h.window()->mode().kind(), EditMode::Adding);
    QVERIFY(h.window()->isEnabled());
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("光盘"));
    QCOMPARE(listEntries(h), (QStringList{small, big}));
    QVERIFY(!h.window()->findChild<QProgressDialog*>(
        QString::fromLatin1(AttachmentCopyProgress::ObjectName)));
}

void TestAttachmentCopy::sourceTurnedPipeDoesNotHoldTheSave()
{
    TestHarness& h = *m_h;
    click(h, "XPButton5");
    const QString kept = source(QStringLiteral("kept.jpg"), "k");
    const QString pipe = source(QStringLiteral("pipe.jpg"), "p");
    h.find<QListWidget>(QStringLiteral("List1"))->addItems({pipe, kept});
    // Replaced by a pipe after it was chosen: no writer will ever come.
    QVERIFY(QFile::remove(pipe));
    // A FIFO with no writer blocks an ordinary open for reading, so this checks that such a source
    // only adds a failure line while the kept file is saved.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(ModifyDone + ItemSaveResult::failureLine(pipe));
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    QCOMPARE(column(h, m_c.stamp, QStringLiteral("fj")).toString(),
             QStringLiteral("|202612\\%1_kept.jpg|").arg(m_c.stamp));
}

void TestAttachmentCopy::unplacedFileIsReportedAndPlacedAtTheNextStart()
{
    TestHarness& h = *m_h;
    // The name the copy will be given: id, '_', source name.
    const QString name = QStringLiteral("%1_p.jpg").arg(m_c.stamp);
    const QString target = attachmentFolder(h) + QStringLiteral("/202612/") + name;
    // Another program takes the name between the choice and the move.
    Hook hook{[&] { writeFile(target, "theirs"); }};
    // The hook writes the target during the fj update, so after the commit the move finds the name
    // taken; fj still records the file, and the other program's content is left alone.
    QVERIFY(installHook(h, &hook,
                        QStringLiteral("CREATE TRIGGER intrude AFTER UPDATE OF fj ON cp "
                                       "WHEN NEW.fj <> '|' BEGIN SELECT hook(); END")));
    click(h, "XPButton5");
    h.find<QListWidget>(QStringLiteral("List1"))->addItem(source(QStringLiteral("p.jpg"), "ours"));
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(ModifyDone + QStringLiteral("附件文件“202612\\%1”已记入藏品数据，"
                                                          "但没能放入附件文件夹：“%2”已被其他文件"
                                                          "占用。程序下次启动时会再试一次。\r\n")
                                               .arg(name, target));
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    QVERIFY(TestDatabase::exec(db(h), QStringLiteral("DROP TRIGGER intrude")));
    QCOMPARE(column(h, m_c.stamp, QStringLiteral("fj")).toString(),
             QStringLiteral("|202612\\%1|").arg(name));
    QCOMPARE(readFile(target), QByteArray("theirs"));

    // The name is free at the next start: the file goes in place without a word.
    QVERIFY(QFile::remove(target));
    // A restart moves the staged file in without a box once the name is free.
    h.closeWindow();
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(readFile(target), QByteArray("ours"));
    QVERIFY(!QFileInfo::exists(staging(h)));
}

void TestAttachmentCopy::failedListIsReportedInChinese()
{
    TestHarness& h = *m_h;
    // The hook fires on the insert and makes a folder named manifest inside each save folder, so
    // writing the manifest fails with "File exists".
    const qint64 before = itemCount(h);
    // The list of the staged files cannot be written: a folder holds its name.
    Hook hook{[&] {
        const QDir dir(staging(h));
        for (const QString& folder : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir().mkpath(dir.filePath(folder) + QStringLiteral("/manifest"));
    }};
    QVERIFY(installHook(h, &hook,
                        QStringLiteral("CREATE TRIGGER block AFTER INSERT ON cp "
                                       "BEGIN SELECT hook(); END")));
    click(h, "XPButton4");
    choose(h, 1);
    h.edit(QStringLiteral("Text2"))->setText(QStringLiteral("铜镜"));
    h.find<QListWidget>(QStringLiteral("List1"))->addItem(source(QStringLiteral("镜.jpg"), "m"));
    h.dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessagePrefix(SaveFailed + QStringLiteral("写入“") + staging(h));
    click(h, "XPButton7");
    VERIFY_BOXES(h);
    const auto box = h.dialogs().messages().constLast();
    QVERIFY2(box.text.endsWith(QStringLiteral("/manifest”时出错：文件已经存在（File exists）]")),
             qPrintable(box.text));
    // The failure box is critical, no row or file is kept, and the window stays in adding mode.
    QCOMPARE(box.icon, dlg::Icon::Critical);
    QVERIFY(TestDatabase::exec(db(h), QStringLiteral("DROP TRIGGER block")));
    QCOMPARE(itemCount(h), before);
    QVERIFY(storedFiles(h).isEmpty());
    QCOMPARE(h.window()->mode().kind(), EditMode::Adding);

    // What the failed save could not take away goes at the next start.
    h.closeWindow();
    h.startWindow();
    VERIFY_BOXES(h);
    QVERIFY(!QFileInfo::exists(staging(h)));
    QVERIFY(storedFiles(h).isEmpty());
}

void TestAttachmentCopy::startClearsWhatACutShortSaveLeft()
{
    TestHarness& h = *m_h;
    // The window is closed so the leftovers are in place before the next start's recovery.
    h.closeWindow();
    // A save killed while copying, and one killed after its commit.
    QVERIFY(writeFile(staging(h) + QStringLiteral("/save-aaaaaa/1.part"), "half"));
    // Folder aaaaaa holds a part with no manifest and is discarded; bbbbbb has a manifest naming
    // the item, the part, the month and the name that fj already records, so its file is moved
    // into place.
    const QString name = QStringLiteral("%1_x.jpg").arg(m_c.coin);
    QVERIFY(
        h.setItemColumn(m_c.coin, QStringLiteral("fj"), QStringLiteral("|202612\\%1|").arg(name)));
    QVERIFY(writeFile(staging(h) + QStringLiteral("/save-bbbbbb/1.part"), "whole"));
    QVERIFY(writeFile(staging(h) + QStringLiteral("/save-bbbbbb/manifest"),
                      "xiulan-staging 1\nitem " + QByteArray::number(m_c.coin) +
                          "\n1.part\t202612\t" + name.toUtf8() + "\nend\n"));
    h.startWindow();
    VERIFY_BOXES(h);
    // Recovery of both folders shows no box at all.
    QVERIFY(h.dialogs().boxes().isEmpty());
    QVERIFY(!QFileInfo::exists(staging(h)));
    QCOMPARE(storedFiles(h), QStringList{QStringLiteral("202612/") + name});
    QCOMPARE(readFile(attachmentFolder(h) + QStringLiteral("/202612/") + name),
             QByteArray("whole"));

    // What cannot be cleared is named.
    h.closeWindow();
    const QString stuck = staging(h) + QStringLiteral("/save-cccccc");
    QVERIFY(writeFile(stuck + QStringLiteral("/1.part"), "stuck"));
    // A read-only folder keeps its file from being removed, so the start must name the path it
    // could not clear.
    QCOMPARE(::chmod(QFile::encodeName(stuck).constData(), 0500), 0);
    {
        // Where permissions are not enforced, the mode is restored before skipping so the harness
        // can still delete the folder.
        PermissionsEnforced enforced;
        if (!enforced.active()) {
            ::chmod(QFile::encodeName(stuck).constData(), 0700);
            QSKIP("file permissions cannot be enforced here");
        }
        // The box lists the stuck file after the SweepFailed text and shows as a warning; the file
        // stays where it was.
        h.dialogs().expectMessage(SweepFailed + stuck + QStringLiteral("/1.part"));
        h.startWindow();
    }
    ::chmod(QFile::encodeName(stuck).constData(), 0700);
    // The mode was restored just before, so the harness can remove the folder later.
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Exclamation);
    QCOMPARE(readFile(stuck + QStringLiteral("/1.part")), QByteArray("stuck"));
}

XIULAN_TEST_MAIN(TestAttachmentCopy)
#include "tst_attachmentcopy.moc"
