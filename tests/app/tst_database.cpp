/*
 * Exercises the database panel inside the full main window through a TestHarness. init gives each
 * test a fresh default database with a category, a subcategory, two items and attachment files
 * under its .pics folder, then opens the settings page. Each test scripts its dialogs in advance
 * with expectOpen, expectSave and expectMessage, in the order the panel raises them, and
 * VERIFY_BOXES checks them afterwards. The switching tests check that a failed switch leaves the
 * open database, the shown path and the stored DataPathName as they were. The backup tests connect
 * to backupProgressed to look at stages, the busy state and the files on disk while the copy runs.
 */
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "app/DatabasePanel.h"
#include "store/copies/BackupCopy.h"
#include "store/database/Database.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QTreeWidget>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// First box of every backup; tests answer it Yes to go on or No to stop.
const QString Question =
    QStringLiteral("如果数据库及其附件的容量较大，此操作可能需要较长时间，您确定继续吗？");
// Shown when the file picked in the save dialog already exists; the save dialog is then offered
// again.
const QString Refused = QStringLiteral("备份的数据库不允许覆盖其它的数据库或文件！");
// Final box of a backup that copied everything.
const QString Done = QStringLiteral("备份数据库及其附件文件全部完成！");

// Parent folders are made first so tests can put files several levels below .pics; false on open
// failure or a short write, so callers wrap it in QVERIFY.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// An unreadable or missing file gives an empty array, so it never equals a non-empty expected
// content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The table name goes straight into the SQL text, so callers pass only fixed names such as cp, fl
// and dw.
qint64 count(const QString& db, const QString& table)
{
    return TestDatabase::scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))
        .toLongLong();
}

// Files whose names show a temporary copy left behind.
QStringList leftovers(const QString& folder)
{
    QStringList out;
    // Hidden is included because some temporaries are dot-files, such as .backup-0.part.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Matches ".part" anywhere in the full path, so a file inside a folder whose name holds it
        // counts too.
        if (path.contains(QLatin1String(".part")))
            out.append(path);
    }
    return out;
}

// A folder in which nothing can be created, renamed or removed; also for
// root, who passes every permission check.
class ReadOnlyFolder {
public:
    // set(true) must be called to lock; the constructor changes nothing on disk.
    explicit ReadOnlyFolder(QString path) : m_path(std::move(path)) {}
    // Unlocks on scope exit so the test folder can be removed even when a QVERIFY returns early.
    ~ReadOnlyFolder() { set(false); }
    // Copying is barred because each copy's destructor would unlock the same folder on its own.
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool set(bool on)
    {
        // Without root, dropping the owner's write bit is enough; unlocking sets owner read, write
        // and execute only, clearing any group and other bits.
        if (geteuid() != 0)
            return QFile::setPermissions(m_path, on ? QFile::ReadOwner | QFile::ExeOwner
                                                    : QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner);
        // Root ignores permission bits, so the immutable attribute is set on the directory
        // instead; file systems without it make the ioctl fail and set returns false.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            // Read, change, write back, so the folder's other attribute flags are kept.
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

private:
    QString m_path;
};

} // namespace

class TestDatabasePanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void changeThatDoesNothing();
    void changeToAFileThatIsNoCollection();
    void changeToADamagedFile();
    void changeToAnotherCollection();
    void changeAfterStartOnCommandLineCollection();

    void backupProposalAndExistingFiles();
    void backupAnsweredNo();
    void backupCopiesDatabaseAndMonthFolders();
    void backupWithoutAttachmentFolder();
    void backupNamesTheFilesNotCopied();
    void backupFailureInTheMiddle();
    void backupDatabaseTakesItsNameLast();
    void leftoversOfAnInterruptedBackup_data();
    void leftoversOfAnInterruptedBackup();
    void screenshots();

private:
    void openSettings();
    // The attachment folder is the database path with ".pics" appended; backups name their own
    // attachment folder the same way.
    QString attachments() const { return m_h->defaultDataPath() + QStringLiteral(".pics"); }

    // Made in init and destroyed in cleanup, so every test function starts from new files and a
    // new window.
    std::unique_ptr<TestHarness> m_h;
};

void TestDatabasePanel::init()
{
    m_h = std::make_unique<TestHarness>();
    TestHarness& h = *m_h;
    QVERIFY(h.createDefaultDatabase());
    const qint64 coins = h.addCategory(QStringLiteral("钱币"));
    h.addCategory(QStringLiteral("古钱"), coins);
    h.addItem(QStringLiteral("开元通宝"), 3, coins);
    h.addItem(QStringLiteral("乾隆通宝"), 1, coins);
    // Three files in month folders, one of them a level deeper, and one loose file at the top;
    // backups copy only the month folders, giving 3 files of 5 + 4 + 4 = 13 bytes.
    QVERIFY(writeFile(attachments() + QStringLiteral("/202601/1_正面.jpg"), "front"));
    QVERIFY(writeFile(attachments() + QStringLiteral("/202601/1_背面.jpg"), "back"));
    QVERIFY(writeFile(attachments() + QStringLiteral("/202603/sub/2_说明.txt"), "deep"));
    QVERIFY(writeFile(attachments() + QStringLiteral("/loose.txt"), "not in a month folder"));
    // The window opens on the data written above; openSettings needs it running.
    h.startWindow();
    openSettings();
}

void TestDatabasePanel::cleanup()
{
    // Checked before the harness is destroyed, so unused expectations are reported against the
    // test that left them.
    VERIFY_BOXES(*m_h);
    m_h.reset();
}

void TestDatabasePanel::openSettings()
{
    // Scripted text for the input box the button raises before the settings page shows.
    m_h->dialogs().expectInput(QStringLiteral("580417"));
    m_h->button(QStringLiteral("XPButton9"))->click();
    // Picture2 being visible shows the settings page took the input and opened.
    QVERIFY(m_h->find<QFrame>(QStringLiteral("Picture2"))->isVisible());
}

// Cancelling, picking the file already open and picking a missing file must all leave everything
// as it was, with no message shown.
void TestDatabasePanel::changeThatDoesNothing()
{
    TestHarness& h = *m_h;
    Database* open = h.window()->collection().database();
    QAbstractButton* change = h.button(QStringLiteral("XPButton14"));
    h.dialogs().expectOpen(QString()); // cancelled
    change->click();
    h.dialogs().expectOpen(h.defaultDataPath());
    change->click();
    h.dialogs().expectOpen(h.path(QStringLiteral("missing.dat")));
    change->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().size(), 0);
    QCOMPARE(h.window()->collection().database(), open);
    QCOMPARE(h.edit(QStringLiteral("Text17"))->text(), h.defaultDataPath());
    QVERIFY(!h.settings().contains(QStringLiteral("DataPathName")));

    // The last box is the file dialog of the third click; its request shows how the panel sets up
    // the picker.
    const dlg::FileDialogRequest& r = h.dialogs().boxes().constLast().request;
    QCOMPARE(r.title, QStringLiteral("查找新的藏品数据库"));
    QCOMPARE(r.filter, QStringLiteral("藏品数据库文件 (*.dat)|*.dat"));
    QCOMPARE(r.filterIndex, 1);
    QCOMPARE(r.defaultExt, QStringLiteral("dat"));
    QVERIFY(r.fileMustExist);
    QVERIFY(!r.multiSelect);
    QVERIFY(!r.readOnlyChecked);
    QVERIFY(r.hideReadOnly);
    QVERIFY(r.initialFile.isEmpty());
}

void TestDatabasePanel::changeToAFileThatIsNoCollection()
{
    TestHarness& h = *m_h;
    const QString junk = h.path(QStringLiteral("notes.dat"));
    // 8192 bytes of 'x'; the same content is read back afterwards to show the failed attempt did
    // not write to it.
    QVERIFY(writeFile(junk, QByteArray(8192, 'x')));
    Database* open = h.window()->collection().database();
    h.dialogs().expectOpen(junk);
    h.dialogs().expectMessagePrefix(QStringLiteral("连接新数据库时出现错误："));
    h.button(QStringLiteral("XPButton14"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Critical);
    QCOMPARE(h.window()->collection().database(), open);
    QCOMPARE(h.window()->collection().path(), h.defaultDataPath());
    QCOMPARE(h.edit(QStringLiteral("Text17"))->text(), h.defaultDataPath());
    QVERIFY(!h.settings().contains(QStringLiteral("DataPathName")));
    QCOMPARE(readFile(junk), QByteArray(8192, 'x'));

    // The old collection keeps working.
    h.button(QStringLiteral("XPButton9"))->click();
    // Leaving with the same button shows the browse page, which still reads the second item added
    // in init.
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("乾隆通宝"));
}

void TestDatabasePanel::changeToADamagedFile()
{
    TestHarness& h = *m_h;
    const QString damaged = h.path(QStringLiteral("damaged.dat"));
    QVERIFY(TestDatabase::create(damaged));
    // 400 items with 200-character names grow the file past 40 pages of 4096 bytes, so a page in
    // the middle holds item data.
    for (int i = 0; i < 400; ++i)
        h.addItem(QString(200, QChar(u'藏')) + QString::number(i), 1, 1, 0, 0,
                  QStringLiteral("2026-01-01 10:00:00"), damaged);
    // A page in the middle of the items overwritten; the schema on page 1 is whole.
    {
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 40 * 4096);
        f.seek(20 * 4096);
        f.write(QByteArray(4096, '\x55'));
    }
    // The damaged file still opens, so the panel must detect the damage after opening and refuse
    // it.
    QVERIFY(Database::open(damaged, static_cast<QString*>(nullptr)) != nullptr);

    Database* open = h.window()->collection().database();
    h.dialogs().expectOpen(damaged);
    h.dialogs().expectMessagePrefix(QStringLiteral("连接新数据库时出现错误："));
    h.button(QStringLiteral("XPButton14"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.window()->collection().database(), open);
    QCOMPARE(h.window()->collection().path(), h.defaultDataPath());
    QVERIFY(!h.settings().contains(QStringLiteral("DataPathName")));
}

void TestDatabasePanel::changeToAnotherCollection()
{
    TestHarness& h = *m_h;
    const QString other = h.path(QStringLiteral("other/瓷器.dat"));
    QVERIFY(QDir().mkpath(h.path(QStringLiteral("other"))));
    QVERIFY(TestDatabase::create(other));
    h.addCategory(QStringLiteral("瓷器"), 0, 0, other);
    h.addItem(QStringLiteral("青花梅瓶"), 1, 1, 0, 0, QStringLiteral("2026-01-01 10:00:00"), other);
    // A dw row with dw5 set, which the new collection's dictionary is expected to hold at index 5.
    QVERIFY(TestDatabase::exec(other, QStringLiteral("INSERT INTO dw (dw5) VALUES ('瓷')")));

    h.dialogs().expectOpen(other);
    h.dialogs().expectMessage(QStringLiteral("更改数据库地址成功！"));
    h.button(QStringLiteral("XPButton14"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Information);
    QCOMPARE(h.edit(QStringLiteral("Text17"))->text(), other);
    QCOMPARE(h.window()->collection().path(), other);
    QCOMPARE(h.window()->collection().database()->path(), other);
    QCOMPARE(h.settings().value(QStringLiteral("DataPathName")), other);
    // The tree and the dictionary are those of the new collection.
    auto* tree = h.find<QTreeWidget>(QStringLiteral("TreeView1"));
    // The tree is rebuilt from the new file: one top-level category.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("瓷器"));
    QCOMPARE(h.window()->collection().dictionary().at(5), QStringLiteral("瓷"));
    // Switching makes a month folder in the new collection's attachment folder, named after the
    // harness clock's month.
    QVERIFY(QFileInfo(other + QStringLiteral(".pics/202612")).isDir());

    // The browse page shows the new collection once the page is left, and the
    // next start opens it.
    h.button(QStringLiteral("XPButton9"))->click();
    // Restarting the window reads the stored DataPathName, so the new collection is opened again.
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("青花梅瓶"));
    h.closeWindow();
    h.startWindow();
    QCOMPARE(h.window()->collection().path(), other);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("青花梅瓶"));
}

void TestDatabasePanel::changeAfterStartOnCommandLineCollection()
{
    // Started with --db: the collection chosen in the panel is the one the
    // browse page shows for the rest of the run, and neither is stored.
    TestHarness& h = *m_h;
    // The window is closed first so the override applies at the next start; the stored value is
    // kept to show it is never rewritten.
    h.closeWindow();
    const QVariant storedBefore = h.settings().value(QStringLiteral("DataPathName"));
    const QString other = h.path(QStringLiteral("other.dat"));
    QVERIFY(TestDatabase::create(other));
    h.addItem(QStringLiteral("青花梅瓶"), 1, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"), other);
    h.setDataPathOverride(h.defaultDataPath());
    h.startWindow();
    openSettings();

    h.dialogs().expectOpen(other);
    h.dialogs().expectMessage(QStringLiteral("更改数据库地址成功！"));
    h.button(QStringLiteral("XPButton14"))->click();
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.window()->collection().path(), other);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("青花梅瓶"));
    QCOMPARE(h.settings().value(QStringLiteral("DataPathName")), storedBefore);
}

void TestDatabasePanel::backupProposalAndExistingFiles()
{
    TestHarness& h = *m_h;
    // The clock is fixed so the proposed file name, yyyyMMddhhmmss, is known: 20260203090507.
    h.clock().setFixed(QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7)));
    const QString existing = h.path(QStringLiteral("existing.dat"));
    QVERIFY(writeFile(existing, "keep me"));
    h.dialogs().expectMessage(Question, dlg::Button::Yes);
    h.dialogs().expectSave(existing);
    // The dialog's own replace question was answered with Yes: refused all the same.
    h.dialogs().expectMessage(Refused, dlg::Button::Ok, [&h] {
        h.clock().setFixed(QDateTime(QDate(2026, 2, 3), QTime(9, 5, 8)));
    });
    h.dialogs().expectSave(QString()); // cancelled
    h.button(QStringLiteral("XPButton15"))->click();
    VERIFY_BOXES(h);

    const QList<ScriptedDialogService::Box>& boxes = h.dialogs().boxes();
    // The last four boxes come in order: question, first save dialog, refusal, second save dialog.
    const ScriptedDialogService::Box& question = boxes.at(boxes.size() - 4);
    QCOMPARE(question.icon, dlg::Icon::Exclamation);
    QCOMPARE(question.buttons, dlg::Buttons::YesNo);
    QCOMPARE(question.defaultButton, dlg::Button::No);
    const dlg::FileDialogRequest& first = boxes.at(boxes.size() - 3).request;
    QCOMPARE(first.initialFile, QStringLiteral("20260203090507"));
    QCOMPARE(first.title, QStringLiteral("备份数据库"));
    QCOMPARE(first.filter, QStringLiteral("藏品数据库文件 (*.dat)|*.dat"));
    QCOMPARE(first.filterIndex, 1);
    QCOMPARE(first.defaultExt, QStringLiteral("dat"));
    QVERIFY(first.overwritePrompt);
    QVERIFY(first.hideReadOnly);
    QCOMPARE(boxes.at(boxes.size() - 2).icon, dlg::Icon::Critical);
    QCOMPARE(boxes.constLast().request.initialFile, QStringLiteral("20260203090508"));

    // The refused file keeps its content and the window is usable again after the cancel.
    QCOMPARE(readFile(existing), QByteArray("keep me"));
    QVERIFY(h.window()->collection().database());
    QVERIFY(h.window()->isEnabled());
}

void TestDatabasePanel::backupAnsweredNo()
{
    TestHarness& h = *m_h;
    Database* open = h.window()->collection().database();
    h.dialogs().expectMessage(Question, dlg::Button::No);
    h.button(QStringLiteral("XPButton15"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.window()->collection().database(), open);
}

void TestDatabasePanel::backupCopiesDatabaseAndMonthFolders()
{
    TestHarness& h = *m_h;
    QVERIFY(QDir().mkpath(h.path(QStringLiteral("backups"))));
    const QString target = h.path(QStringLiteral("backups/20261212102030.dat"));
    // A file of the same name below the new .pics folder is replaced.
    QVERIFY(writeFile(target + QStringLiteral(".pics/202601/1_正面.jpg"), "older"));

    QList<int> stages;
    qint64 filesTotal = -1;
    qint64 lastBytes = -1;
    qint64 bytesTotal = -1;
    bool busyShown = false;
    // Each new stage is recorded once in order; the Attachments stage keeps the latest file count,
    // byte count and total, and busyShown holds what the last signal saw: window disabled with
    // Picture6 and BackupProgress visible.
    connect(h.window()->databasePanel(), &DatabasePanel::backupProgressed, this,
            [&](int stage, qint64, qint64 files, qint64 bytes, qint64 total) {
                if (stages.isEmpty() || stages.constLast() != stage)
                    stages.append(stage);
                if (stage == int(DatabasePanel::Stage::Attachments)) {
                    filesTotal = files;
                    lastBytes = bytes;
                    bytesTotal = total;
                }
                busyShown = !h.window()->isEnabled() &&
                            h.find<QLabel>(QStringLiteral("Picture6"))->isVisible() &&
                            h.find<QProgressBar>(QStringLiteral("BackupProgress"))->isVisible();
            });

    h.dialogs().expectMessage(Question, dlg::Button::Yes);
    // The picked name has no extension; the panel adds ".dat", giving target.
    h.dialogs().expectSave(h.path(QStringLiteral("backups/20261212102030"))); // ".dat" added
    h.dialogs().expectMessage(Done);
    h.button(QStringLiteral("XPButton15"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Information);

    // The copy opens and holds the same rows.
    QString error;
    QVERIFY2(Database::open(target, &error) != nullptr, qPrintable(error));
    // The copy holds the same row counts as the source in each of the three tables.
    for (const char* table : {"cp", "fl", "dw"})
        QCOMPARE(count(target, QLatin1String(table)),
                 count(h.defaultDataPath(), QLatin1String(table)));
    QCOMPARE(
        TestDatabase::scalar(target, QStringLiteral("SELECT name FROM cp WHERE id=1")).toString(),
        QStringLiteral("开元通宝"));

    const QString pics = target + QStringLiteral(".pics");
    QCOMPARE(readFile(pics + QStringLiteral("/202601/1_正面.jpg")), QByteArray("front"));
    QCOMPARE(readFile(pics + QStringLiteral("/202601/1_背面.jpg")), QByteArray("back"));
    QCOMPARE(readFile(pics + QStringLiteral("/202603/sub/2_说明.txt")), QByteArray("deep"));
    // The current month's folder is created even though empty, while the loose top-level file is
    // not copied.
    QVERIFY(QFileInfo(pics + QStringLiteral("/202612")).isDir()); // this month's, empty
    QVERIFY(!QFileInfo::exists(pics + QStringLiteral("/loose.txt")));
    QCOMPARE(leftovers(h.path(QStringLiteral("backups"))), QStringList());

    QCOMPARE(stages, (QList<int>{int(DatabasePanel::Stage::Database),
                                 int(DatabasePanel::Stage::Attachments)}));
    // Three files and 5 + 4 + 4 bytes, the month-folder files only; the last byte count equal to
    // the total means the progress reached the end.
    QCOMPARE(filesTotal, 3);
    QCOMPARE(bytesTotal, qint64(5 + 4 + 4));
    QCOMPARE(lastBytes, bytesTotal);
    QVERIFY(busyShown);

    // Afterwards: the collection open again, the window usable, the busy sign gone.
    QVERIFY(h.window()->collection().database());
    // The panel closes the collection to copy it and reopens the same file afterwards.
    QCOMPARE(h.window()->collection().database()->path(), h.defaultDataPath());
    QVERIFY(h.window()->isEnabled());
    QVERIFY(!h.find<QLabel>(QStringLiteral("Picture6"))->isVisible());
    QVERIFY(!h.find<QProgressBar>(QStringLiteral("BackupProgress"))->isVisible());
}

void TestDatabasePanel::backupWithoutAttachmentFolder()
{
    TestHarness& h = *m_h;
    // With no attachment folder the database copy succeeds but the attachment step reports an
    // error whose text ends with "。".
    QVERIFY(QDir(attachments()).removeRecursively());
    const QString target = h.path(QStringLiteral("b.dat"));
    h.dialogs().expectMessage(Question, dlg::Button::Yes);
    h.dialogs().expectSave(target);
    h.dialogs().expectMessagePrefix(QStringLiteral("备份数据库【附件文件】时出现错误："));
    h.button(QStringLiteral("XPButton15"))->click();
    VERIFY_BOXES(h);
    const QString text = h.dialogs().messages().constLast().text;
    QVERIFY2(text.endsWith(QStringLiteral("。")), qPrintable(text));
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Critical);
    // The database copy stays.
    QVERIFY(Database::open(target, static_cast<QString*>(nullptr)) != nullptr);
    // The database copy stays usable, with both items.
    QCOMPARE(count(target, QStringLiteral("cp")), 2);
    QVERIFY(h.window()->collection().database());
    QVERIFY(h.window()->isEnabled());
}

void TestDatabasePanel::backupNamesTheFilesNotCopied()
{
    TestHarness& h = *m_h;
    const QString target = h.path(QStringLiteral("c.dat"));
    // A folder where one file is to go: that file cannot be put in place.
    QVERIFY(QDir().mkpath(target + QStringLiteral(".pics/202601/1_背面.jpg/x")));
    h.dialogs().expectMessage(Question, dlg::Button::Yes);
    h.dialogs().expectSave(target);
    h.dialogs().expectMessagePrefix(QStringLiteral(
        "备份数据库【附件文件】时出现错误：有 1 个附件文件没有复制：202601\\1_背面.jpg——"));
    h.button(QStringLiteral("XPButton15"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(readFile(target + QStringLiteral(".pics/202601/1_正面.jpg")), QByteArray("front"));
    QCOMPARE(readFile(target + QStringLiteral(".pics/202603/sub/2_说明.txt")), QByteArray("deep"));
    QCOMPARE(count(target, QStringLiteral("cp")), 2);
    // The others are copied and no temporary is left after the failed file.
    QCOMPARE(leftovers(target + QStringLiteral(".pics")), QStringList());
}

void TestDatabasePanel::backupFailureInTheMiddle()
{
    TestHarness& h = *m_h;
    // The target folder is made writable first, then locked from the first Database-stage signal,
    // so the database copy fails while running.
    const QString folder = h.path(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/d.dat");
    ReadOnlyFolder readOnly(folder);
    bool locked = false;
    connect(h.window()->databasePanel(), &DatabasePanel::backupProgressed, this, [&](int stage) {
        if (stage == int(DatabasePanel::Stage::Database) && !locked)
            locked = readOnly.set(true);
    });
    h.dialogs().expectMessage(Question, dlg::Button::Yes);
    h.dialogs().expectSave(target);
    h.dialogs().expectMessagePrefix(QStringLiteral("备份数据库时出现错误："));
    h.button(QStringLiteral("XPButton15"))->click();
    // If the folder could not be locked the copy would succeed, so the test is skipped.
    if (!locked)
        QSKIP("this file system cannot make a folder read-only");
    VERIFY_BOXES(h);
    QVERIFY(h.dialogs().messages().constLast().text.endsWith(QStringLiteral("。")));
    // A failed database copy leaves neither the database file nor its attachment folder.
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".pics")));
    QVERIFY(h.window()->collection().database());
    QVERIFY(h.window()->isEnabled());
    // Unlocked explicitly as well; the destructor would do the same at scope exit.
    readOnly.set(false);
}

void TestDatabasePanel::backupDatabaseTakesItsNameLast()
{
    // Cut short while the attachments are copied, a backup must not look
    // complete: its database only takes its name after them.
    TestHarness& h = *m_h;
    const QString target = h.path(QStringLiteral("备份1.dat"));
    int attachmentSteps = 0;
    bool seenEarly = false;
    connect(h.window()->databasePanel(), &DatabasePanel::backupProgressed, this, [&](int stage) {
        if (stage != int(DatabasePanel::Stage::Attachments))
            return;
        ++attachmentSteps;
        // The final name is looked at on each attachment step; it must not exist before the
        // attachments are done.
        seenEarly = seenEarly || QFileInfo::exists(target);
    });
    h.dialogs().expectMessage(Question, dlg::Button::Yes);
    h.dialogs().expectSave(target);
    h.dialogs().expectMessage(Done);
    h.button(QStringLiteral("XPButton15"))->click();
    VERIFY_BOXES(h);
    // At least one signal per attachment file, three files in all.
    QVERIFY(attachmentSteps >= 3);
    QVERIFY(!seenEarly);
    QCOMPARE(count(target, QStringLiteral("cp")), 2);
    // Only the database and its .pics folder remain under that name, and the .pics top level has
    // no files, such as the .xiulan-backup-unfinished marker planted in the next test.
    QCOMPARE(QDir(h.path(QString()))
                 .entryList({QStringLiteral("备份1*")}, QDir::AllEntries | QDir::Hidden),
             (QStringList{QStringLiteral("备份1.dat"), QStringLiteral("备份1.dat.pics")}));
    // Whole, the backup keeps no sign of being unfinished.
    QCOMPARE(QDir(target + QStringLiteral(".pics")).entryList(QDir::Files | QDir::Hidden),
             QStringList());
}

void TestDatabasePanel::leftoversOfAnInterruptedBackup_data()
{
    // Whether the target's .pics folder holds the backup's unfinished marker, which decides if
    // files the backup did not copy there may be removed.
    QTest::addColumn<bool>("madeByTheBackup");
    QTest::newRow("attachment folder the backup made") << true;
    QTest::newRow("attachment folder that was there before") << false;
}

void TestDatabasePanel::leftoversOfAnInterruptedBackup()
{
    QFETCH(bool, madeByTheBackup);
    TestHarness& h = *m_h;
    const QString folder = h.path(QStringLiteral("backups"));
    const QString target = folder + QStringLiteral("/备份2.dat");
    const QString pics = target + QStringLiteral(".pics");
    // What a backup that was killed left: a half attachment folder, a
    // half-copied file, its temporary database, and the temporaries of the
    // attachments (also under the names earlier versions used).
    if (madeByTheBackup) {
        // The marker lets the panel treat the folder as its own, so the stale 9_已删除.jpg is removed
        // and the half-written 1_正面.jpg replaced.
        QVERIFY(writeFile(pics + QStringLiteral("/.xiulan-backup-unfinished"), ""));
        QVERIFY(writeFile(pics + QStringLiteral("/202601/1_正面.jpg"), "fr"));
        QVERIFY(writeFile(pics + QStringLiteral("/202601/9_已删除.jpg"), "gone since"));
    } else {
        // Without the marker the folder counts as the user's, so this file must survive.
        QVERIFY(writeFile(pics + QStringLiteral("/我的说明.txt"), "the user's"));
    }
    // Temporaries of attachments and of the database, under the new and the older naming; all must
    // be gone afterwards.
    QVERIFY(writeFile(pics + QStringLiteral("/202601/1_背面.jpg.xiulan-a1b2c3.part"), "ba"));
    QVERIFY(writeFile(pics + QStringLiteral("/202603/sub/.backup-0.part"), "de"));
    QVERIFY(writeFile(target + QStringLiteral(".xiulan-d4e5f6.part"), "half a database"));
    QVERIFY(writeFile(target + QStringLiteral(".part"), "an earlier version's"));
    // The user's own files beside it stay.
    QVERIFY(writeFile(folder + QStringLiteral("/备份2.dat.txt"), "notes"));
    // A temporary of another target name, 备份1.dat, is not this backup's and stays.
    QVERIFY(writeFile(folder + QStringLiteral("/备份1.dat.xiulan-abc.part"), "not ours"));

    h.dialogs().expectMessage(Question, dlg::Button::Yes);
    h.dialogs().expectSave(target);
    h.dialogs().expectMessage(Done);
    h.button(QStringLiteral("XPButton15"))->click();
    VERIFY_BOXES(h);

    // The folder listing sorted by name: the user's notes, the other target's temporary and the
    // finished backup, nothing else.
    QCOMPARE(
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
        (QStringList{QStringLiteral("备份1.dat.xiulan-abc.part"), QStringLiteral("备份2.dat"),
                     QStringLiteral("备份2.dat.pics"), QStringLiteral("备份2.dat.txt")}));
    QStringList files;
    QDirIterator it(pics, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(pics).relativeFilePath(it.next()));
    files.sort();
    QStringList expected = {QStringLiteral("202601/1_正面.jpg"),
                            QStringLiteral("202601/1_背面.jpg"),
                            QStringLiteral("202603/sub/2_说明.txt")};
    if (!madeByTheBackup)
        expected.append(QStringLiteral("我的说明.txt"));
    expected.sort();
    // Compared as sorted relative paths, so the walk order does not matter.
    QCOMPARE(files, expected);
    // The half-copied "fr" was replaced by the full content.
    QCOMPARE(readFile(pics + QStringLiteral("/202601/1_正面.jpg")), QByteArray("front"));
    QCOMPARE(count(target, QStringLiteral("cp")), 2);
}

void TestDatabasePanel::screenshots()
{
    // A picture of the panel while a backup copies, when asked for; on a
    // display (xvfb-run) the screen itself is taken.
    const QString dir = qEnvironmentVariable("XIULAN_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("set XIULAN_SCREENSHOT_DIR to write a picture of a backup");
    TestHarness& h = *m_h;
    bool taken = false;
    connect(h.window()->databasePanel(), &DatabasePanel::backupProgressed, this,
            [&](int stage, qint64 files) {
                // Taken once, on the first Attachments signal after at least one file, so the
                // progress bar shows partial progress.
                if (taken || stage != int(DatabasePanel::Stage::Attachments) || files < 1)
                    return;
                taken = true;
                // Waiting lets the window paint the busy state before the picture.
                QTest::qWait(300);
                const QString file = dir + QStringLiteral("/backup.png");
                // With a display the external import command captures the whole root window;
                // otherwise the window is grabbed by itself.
                if (qEnvironmentVariableIsSet("DISPLAY"))
                    QProcess::execute(QStringLiteral("import"),
                                      {QStringLiteral("-window"), QStringLiteral("root"), file});
                else
                    h.window()->grab().save(file);
            });
    h.dialogs().expectMessage(Question, dlg::Button::Yes);
    h.dialogs().expectSave(h.path(QStringLiteral("e.dat")));
    h.dialogs().expectMessage(Done);
    h.button(QStringLiteral("XPButton15"))->click();
    // Fails if no Attachments signal with a file arrived during the backup.
    QVERIFY(taken);
}

XIULAN_TEST_MAIN(TestDatabasePanel)
#include "tst_database.moc"
