/*
 * Drives the program's start-up and exit through a test harness that records each message box and
 * file dialog, then checks what the window shows and what happened to the collection file, its
 * backup and the files beside them. Each test builds a TestHarness, prepares files and settings,
 * queues the expected dialogs with their scripted answers, starts and closes the window, and
 * checks the queued dialogs with VERIFY_BOXES. Helpers in the anonymous namespace read and write
 * raw bytes, dump a database as text, run a concurrent writer thread, strip the text index and
 * bulk-insert items, all through SQLite directly rather than through the program.
 */
#include "PermissionsEnforced.h"
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "store/database/Database.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <random>
#include <thread>

namespace {

// Expected message texts shared by several tests; ConnectError is only ever matched as a prefix,
// since a reason follows it.
const QString NotFound = QStringLiteral("没有找到符合要求的藏品记录！");
const QString ConnectError = QStringLiteral("连接数据库时出现错误：");
const QString AskRestore = QStringLiteral("您要从系统默认的备份数据库恢复数据吗？");
const QString NoBackup = QStringLiteral("没有找到系统默认的备份数据库！");
const QString AskFind = QStringLiteral("您要重新查找数据库吗？");
const QString Connected = QStringLiteral("数据库连接成功！");

// Returns the whole file, or an empty array when it cannot be opened, so a missing file and an
// empty one read the same here.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file was opened, truncated and every byte written; a short write counts as
// failure.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Everything a database holds: its schema, version and every row, as text.
QStringList contentOf(const QString& path)
{
    QStringList out;
    sqlite3* db = nullptr;
    // Opens read-only so the dump never changes the file it describes; on failure the handle is
    // still closed and an empty list comes back, which compares equal only to another failed dump.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    // user_version first, then the schema by name and each table by key, so two files with the
    // same content give the same list whatever their page layout; sqlite_sequence brings the
    // autoincrement counters into the comparison.
    const char* const queries[] = {"PRAGMA user_version",
                                   "SELECT type, name, sql FROM sqlite_master ORDER BY name",
                                   "SELECT * FROM sqlite_sequence ORDER BY name",
                                   "SELECT * FROM fl ORDER BY id",
                                   "SELECT * FROM cp ORDER BY id",
                                   "SELECT * FROM dw ORDER BY id"};
    for (const char* sql : queries) {
        sqlite3_stmt* stmt = nullptr;
        // A query that cannot be prepared, such as one on a table the file lacks, adds a line with
        // the error text and moves on, so the list still records the difference.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            out.append(QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db)));
            continue;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            // Every column is read as text; a NULL gives a null pointer, which becomes an empty
            // string, so NULL and '' look alike in this dump.
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                row.append(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))));
            out.append(row.join(QLatin1Char('|')));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

// Another program writing the collection: each transaction adds ten items
// and deletes ten others spread over the file, so every consistent snapshot
// holds the same number of items.
class Writer {
public:
    // The thread starts at once and opens its own connection; m_items must be above 20 so the
    // delete offset in run has a positive range.
    Writer(const QString& path, int items) : m_path(path), m_items(items)
    {
        m_thread = std::thread([this] { run(); });
    }
    // Stops and joins the thread, so a Writer leaving scope never outlives the fields run reads.
    ~Writer() { stop(); }
    void stop()
    {
        // run checks the flag once per transaction, so the join waits for the transaction in
        // flight to end.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Polls once a millisecond for at most 10000 rounds, about ten seconds or more, and reports
    // whether n commits were reached.
    bool waitForCommits(int n) const
    {
        for (int i = 0; i < 10000 && m_commits < n; ++i)
            QThread::msleep(1);
        return m_commits >= n;
    }
    int commits() const { return m_commits; }

private:
    // If the file cannot be opened the thread ends with no commits, and waitForCommits then
    // returns false.
    void run()
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return;
        }
        // Waits up to 20 seconds for locks held by the program under test, such as during its exit
        // backup, instead of failing at once as busy.
        sqlite3_busy_timeout(db, 20000);
        // Skips syncs so commits come fast and many of them fall inside the backup.
        sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        // Fixed seed: each run issues the same sequence of lengths and offsets.
        std::mt19937 random(7);
        while (!m_stop) {
            // BEGIN IMMEDIATE takes the write lock up front, so the ten inserts and the delete
            // form one transaction.
            QByteArray sql = "BEGIN IMMEDIATE;";
            // Ten rows with descriptions of 0 to 2999 'y' characters, growing and reshuffling the
            // file's pages.
            for (int i = 0; i < 10; ++i)
                sql += "INSERT INTO cp (name, xx) VALUES ('写入', printf('%.*c', " +
                       QByteArray::number(int(random() % 3000)) + ", 'y'));";
            // Deletes ten old rows at a random offset; with 20000 items the offset runs 0 to
            // 19979, so the rows hit are always among the 20000 old ones, ahead of the ten new
            // ids, and the count returns to 20000.
            sql += "DELETE FROM cp WHERE id IN (SELECT id FROM cp ORDER BY id LIMIT 10 OFFSET " +
                   QByteArray::number(int(random() % unsigned(m_items - 20))) + ");COMMIT;";
            // Only a successful COMMIT is counted; on any failure the rollback makes sure the next
            // round starts outside a transaction.
            if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                ++m_commits;
            else
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    }

    QString m_path;
    int m_items;
    // Atomic because the test thread sets it while the writer thread reads it.
    std::atomic<bool> m_stop{false};
    // Incremented by the writer thread and read by commits and waitForCommits on the test thread.
    std::atomic<int> m_commits{0};
    std::thread m_thread;
};

// Removes the text index with its triggers: the collection then searches by
// scanning, as one without the index does.
bool dropTextIndex(const QString& path)
{
    // Triggers first, then the table, view and sequence table they use; the first statement that
    // fails stops the loop and returns false.
    for (const char* sql : {"DROP TRIGGER cp_fts_insert", "DROP TRIGGER cp_fts_delete",
                            "DROP TRIGGER cp_fts_unindex", "DROP TRIGGER cp_fts_reindex",
                            "DROP TABLE cp_fts", "DROP VIEW cp_grams", "DROP TABLE cp_seq"}) {
        if (!TestDatabase::exec(path, QLatin1String(sql)))
            return false;
    }
    return true;
}

bool fillItems(const QString& path, int count)
{
    // A recursive CTE counts 1 to count, bound to the single ? parameter, and inserts one row per
    // number: item i gets 200 + i % 900 'x' characters, so item 1 has 201, item 899 has 1099 and
    // item 900 has 200.
    return TestDatabase::exec(
        path,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < ?) INSERT INTO cp (name, xx, ad, ud) SELECT '藏品' || i, "
                       "printf('%.*c', 200 + i % 900, 'x'), '2026-01-01 10:00:00', "
                       "'2026-01-01 10:00:00' FROM n"),
        {count});
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freshStartOnEmptyDatabase();
    void startShowsLastAddedItem();
    void storedOrderBy_data();
    void storedOrderBy();
    void missingDatabaseWithoutBackupEnds();
    void restoreFromBackupMovesDamagedFileAside();
    void restoreMovesJournalAndLogAside();
    void restoreWhenDatabaseMissing();
    void storedOrderSurvivesRecovery();
    void cancelledOpenDialogAsksAgain();
    void chosenFileNotADatabase();
    void chosenDatabaseConnects();
    void chosenDatabaseNotRemembered();
    void closingTwiceLeavesEqualBackup();
    void damagedDatabaseAtExitKeepsBackup();
    void writerDuringExitBackup();
    void walDatabaseBackupHoldsEveryRow();
    void damagedBackupIsNotRestored();
    void secondProgramOnTheSameDatabase();
    void lockedFileIsNotOfferedTheRestore();
    void foreignFileIsLeftAlone_data();
    void foreignFileIsLeftAlone();
    void windowPlacement_data();
    void windowPlacement();
};

// An empty collection: start-up reports that nothing was found, leaves every field empty and
// read-only, and still writes its dw row and the pictures folder.
void TestStartup::freshStartOnEmptyDatabase()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    VERIFY_BOXES(h);
    const auto box = h.dialogs().messages().constFirst();
    QCOMPARE(box.title, QStringLiteral("数据库检索结果"));
    QCOMPARE(box.icon, dlg::Icon::Exclamation);

    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("-"));
    QCOMPARE(h.label(QStringLiteral("Label10"))->text(), QStringLiteral("-"));
    // Each display field stays empty and read-only while no item exists.
    for (const char* name : {"Text1", "Text2", "Text3", "Textsl", "Text4", "Text10", "Text12",
                             "Text13", "Text14", "Text15", "Text16"}) {
        QLineEdit* field = h.edit(QLatin1String(name));
        QVERIFY2(field, name);
        QVERIFY2(field->text().isEmpty(), name);
        QVERIFY2(field->isReadOnly(), name);
    }
    QVERIFY(h.find<QPlainTextEdit>(QStringLiteral("Text11"))->isReadOnly());
    QVERIFY(!h.button(QStringLiteral("XPButton1"))->isEnabled());
    QVERIFY(h.button(QStringLiteral("XPButton4"))->isEnabled());
    QVERIFY(h.window()->isEnabled());
    QCOMPARE(h.edit(QStringLiteral("Text0"))->text(), QStringLiteral("无关键字"));
    QCOMPARE(h.window()->windowTitle(), QStringLiteral("岫澜收藏品管理系统 1.0.0"));
    QCOMPARE(h.window()->size(), QSize(800, 586));

    const QString db = h.defaultDataPath();
    // Start-up leaves exactly one dw row, and its dw0, dw9 and dw15 concatenate to nothing.
    QCOMPARE(TestDatabase::scalar(db, QStringLiteral("SELECT COUNT(*) FROM dw")).toInt(), 1);
    QCOMPARE(
        TestDatabase::scalar(db, QStringLiteral("SELECT dw0 || dw9 || dw15 FROM dw")).toString(),
        QString());
    QVERIFY(QFileInfo(db + QStringLiteral(".pics/202612")).isDir());

    // A second start on the same file must show the same notice and must not add a second dw row.
    h.closeWindow();
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(TestDatabase::scalar(db, QStringLiteral("SELECT COUNT(*) FROM dw")).toInt(), 1);
}

// The item with the highest id is shown first, with both category names resolved from the ids a
// and b.
void TestStartup::startShowsLastAddedItem()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    const qint64 a = h.addCategory(QStringLiteral("钱币"));
    const qint64 b = h.addCategory(QStringLiteral("古钱"), a);
    h.addItem(QStringLiteral("开元通宝"), 3, a, b);
    h.addItem(QStringLiteral("乾隆通宝"), 2, a);
    const qint64 last = h.addItem(QStringLiteral("宣统元宝"), 1, a, b);
    h.startWindow();
    VERIFY_BOXES(h);
    // Text1 holds the id of the last item added, not of the first.
    QCOMPARE(h.edit(QStringLiteral("Text1"))->text(), QString::number(last));
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("宣统元宝"));
    QCOMPARE(h.edit(QStringLiteral("Text14"))->text(), QStringLiteral("钱币"));
    QCOMPARE(h.edit(QStringLiteral("Text15"))->text(), QStringLiteral("古钱"));
    QCOMPARE(h.edit(QStringLiteral("Text16"))->text(), QString());
    QCOMPARE(h.edit(QStringLiteral("Text12"))->text(), QStringLiteral("2026/1/1 10:00:00"));
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("3"));
    QCOMPARE(h.label(QStringLiteral("Label10"))->text(), QStringLiteral("3"));
    QCOMPARE(h.combo(QStringLiteral("Combo1"))->count(), 2);
    QVERIFY(h.button(QStringLiteral("XPButton1"))->isEnabled());
    QVERIFY(h.button(QStringLiteral("XPButton6"))->isEnabled());
    QVERIFY(!h.button(QStringLiteral("XPButton7"))->isEnabled());
}

// Each row: the OrderBy value found at start, the Combo5 index it selects, the item shown first
// and the value written back at close; an unknown value falls back to index 0 and is rewritten as
// id.
void TestStartup::storedOrderBy_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("written");
    QTest::newRow("sl") << "sl" << 2 << "大件"
                        << "sl";
    QTest::newRow("ud") << "ud" << 1 << "新近修改"
                        << "ud";
    QTest::newRow("id") << "id" << 0 << "最后添加"
                        << "id";
    QTest::newRow("unknown") << "xyz" << 0 << "最后添加"
                             << "id";
}

void TestStartup::storedOrderBy()
{
    QFETCH(QString, stored);
    QFETCH(int, entry);
    QFETCH(QString, shown);
    QFETCH(QString, written);
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    // Three items that each win one order: the largest quantity, the latest time stamp passed and
    // the highest id.
    h.addItem(QStringLiteral("大件"), 500, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"));
    h.addItem(QStringLiteral("新近修改"), 5, 0, 0, 0, QStringLiteral("2026-06-01 10:00:00"));
    h.addItem(QStringLiteral("最后添加"), 7, 0, 0, 0, QStringLiteral("2026-02-01 10:00:00"));
    h.settings().setValue(QStringLiteral("OrderBy"), stored);
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(h.combo(QStringLiteral("Combo5"))->currentIndex(), entry);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), shown);
    h.closeWindow();
    QCOMPARE(h.settings().value(QStringLiteral("OrderBy")), written);
}

// No database and no backup: the user agrees to restore, is told there is none, declines to
// search, and the program ends with no window and no new file.
void TestStartup::missingDatabaseWithoutBackupEnds()
{
    TestHarness h;
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::Yes);
    h.dialogs().expectMessage(NoBackup);
    h.dialogs().expectMessage(AskFind, dlg::Button::No);
    MainWindow* w = h.startWindow();
    VERIFY_BOXES(h);
    QVERIFY(w->startup() != nullptr);
    QVERIFY(!w->isVisible());
    QVERIFY(!QFileInfo::exists(h.defaultDataPath()));
    const auto boxes = h.dialogs().messages();
    // Box order: the connect error, the restore question, the no-backup notice, then the search
    // question.
    QCOMPARE(boxes[0].icon, dlg::Icon::Critical);
    QCOMPARE(boxes[0].title, QStringLiteral("岫澜收藏品管理系统"));
    QCOMPARE(boxes[1].buttons, dlg::Buttons::YesNo);
    QCOMPARE(boxes[1].icon, dlg::Icon::Question);
    QCOMPARE(boxes[2].icon, dlg::Icon::Critical);
}

// A damaged file beside a backup: after the restore the backup's item is shown, the backup itself
// stays, and the damaged bytes sit intact under a .damaged- name.
void TestStartup::restoreFromBackupMovesDamagedFileAside()
{
    TestHarness h;
    const QString db = h.defaultDataPath();
    const QString bak = db + QStringLiteral(".bak");
    QVERIFY(TestDatabase::create(bak));
    h.addItem(QStringLiteral("备份里的藏品"), 1, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"),
              bak);
    const QByteArray damaged("this is not a database, just some words that got here");
    QVERIFY(writeBytes(db, damaged));

    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::Yes);
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("备份里的藏品"));
    QVERIFY(!fileBytes(bak).isEmpty());
    QCOMPARE(fileBytes(db + QStringLiteral(".damaged-20261212102030")), damaged);
}

void TestStartup::restoreMovesJournalAndLogAside()
{
    TestHarness h;
    const QString db = h.defaultDataPath();
    const QString bak = db + QStringLiteral(".bak");
    QVERIFY(TestDatabase::create(bak));
    h.addItem(QStringLiteral("备份里的藏品"), 1, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"),
              bak);

    // A hot journal, as a crash in the middle of a write leaves it (made
    // here on another file): it would be played into the file restored here.
    const QString other = h.path(QStringLiteral("other.dat"));
    // The journal is built on a separate 200-item file so that it is large and hot, then copied
    // out while its transaction is still open.
    QVERIFY(TestDatabase::create(other));
    for (int i = 0; i < 200; ++i)
        h.addItem(QStringLiteral("另一个收藏的藏品%1").arg(i), 1, 0, 0, 0,
                  QStringLiteral("2026-01-01 10:00:00"), other);
    QByteArray journal;
    {
        sqlite3* c = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(other).constData(), &c), SQLITE_OK);
        QCOMPARE(sqlite3_exec(c,
                              "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; BEGIN; "
                              "UPDATE cp SET name = name || 'x', xx = hex(randomblob(300));",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Read while BEGIN is still open, so the copy is the journal of an unfinished write; the
        // rollback afterwards deletes the real one.
        journal = fileBytes(other + QStringLiteral("-journal"));
        sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(c);
    }
    // More than 4096 bytes, so it holds page images that would change the restored file if played
    // into it.
    QVERIFY(journal.size() > 4096);
    // The collection file itself is gone; what it left beside its name stays.
    QVERIFY(!QFileInfo::exists(db));
    QVERIFY(writeBytes(db + QStringLiteral("-journal"), journal));
    QVERIFY(writeBytes(db + QStringLiteral("-wal"), QByteArray("left over log")));

    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::Yes);
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("备份里的藏品"));
    // Only the backup's single item counts as loaded, none of the other file's 200.
    QCOMPARE(h.label(QStringLiteral("Label8"))->text(), QStringLiteral("1"));
    h.closeWindow();
    // quick_check still passes after close, so nothing from the foreign journal or log reached the
    // restored file.
    QCOMPARE(TestDatabase::scalar(db, QStringLiteral("PRAGMA quick_check")).toString(),
             QStringLiteral("ok"));

    // The companions were moved aside under the name a damaged file gets.
    const QString aside = db + QStringLiteral(".damaged-20261212102030");
    QCOMPARE(fileBytes(aside + QStringLiteral("-journal")), journal);
    QCOMPARE(fileBytes(aside + QStringLiteral("-wal")), QByteArray("left over log"));
    // No log is left under the live name to be read together with the restored file.
    QVERIFY(!QFileInfo::exists(db + QStringLiteral("-wal")));
}

void TestStartup::storedOrderSurvivesRecovery()
{
    // The reload after a restore must read the stored order, not overwrite it.
    TestHarness h;
    const QString db = h.defaultDataPath();
    const QString bak = db + QStringLiteral(".bak");
    QVERIFY(TestDatabase::create(bak));
    // Quantities 900 and 2 make the sl order pick the first item, while the id order would pick
    // the second.
    h.addItem(QStringLiteral("数量多"), 900, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"), bak);
    h.addItem(QStringLiteral("数量少"), 2, 0, 0, 0, QStringLiteral("2026-01-02 10:00:00"), bak);
    QVERIFY(writeBytes(db, QByteArray("not a database")));
    h.settings().setValue(QStringLiteral("OrderBy"), QStringLiteral("sl"));
    h.settings().sync();

    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::Yes);
    h.startWindow();
    VERIFY_BOXES(h);
    // Index 2 is the sl entry, the same as in storedOrderBy.
    QCOMPARE(h.combo(QStringLiteral("Combo5"))->currentIndex(), 2);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("数量多"));
    h.closeWindow();
    QCOMPARE(h.settings().value(QStringLiteral("OrderBy")), QStringLiteral("sl"));
}

// File missing, backup present: the restore copies it in, the empty collection brings the
// not-found notice, and the new file is as large as the backup.
void TestStartup::restoreWhenDatabaseMissing()
{
    TestHarness h;
    const QString db = h.defaultDataPath();
    QVERIFY(TestDatabase::create(db + QStringLiteral(".bak")));
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::Yes);
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    VERIFY_BOXES(h);
    QVERIFY(h.window()->isVisible());
    QCOMPARE(fileBytes(db).size(), fileBytes(db + QStringLiteral(".bak")).size());
}

// Declining the restore and cancelling the open dialog sends start-up back to its first step, so
// the same boxes come again before it ends.
void TestStartup::cancelledOpenDialogAsksAgain()
{
    TestHarness h;
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::Yes);
    h.dialogs().expectOpen(QString()); // cancelled
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::No);
    h.startWindow();
    VERIFY_BOXES(h);
    // Index 3 counts message boxes and the file dialog together: error, restore, find, then the
    // open dialog.
    const auto open = h.dialogs().boxes().at(3);
    QCOMPARE(open.title, QStringLiteral("查找藏品数据库"));
    QCOMPARE(open.request.filter, QStringLiteral("藏品数据库文件 (*.dat)|*.dat"));
    QCOMPARE(open.request.defaultExt, QStringLiteral("dat"));
    QVERIFY(open.request.initialFile.isEmpty());
    QVERIFY(!QFileInfo::exists(h.defaultDataPath()));
}

void TestStartup::chosenFileNotADatabase()
{
    TestHarness h;
    const QString other = h.path(QStringLiteral("notes.dat"));
    // 4096 bytes of 'x': a .dat name with no database inside.
    QVERIFY(writeBytes(other, QByteArray(4096, 'x')));
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::Yes);
    h.dialogs().expectOpen(other);
    // No message of its own: start-up tries the stored path again.
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::No);
    h.startWindow();
    VERIFY_BOXES(h);
    // Nothing is remembered for a file that failed, and that file is left byte for byte.
    QVERIFY(!h.settings().contains(QStringLiteral("DataPathName")));
    QCOMPARE(fileBytes(other), QByteArray(4096, 'x'));
    QVERIFY(!QFileInfo::exists(h.defaultDataPath()));
}

// A chosen database, with a space and non-ASCII characters in its name, connects, is stored as
// DataPathName and gets its pictures folder; no default file is created.
void TestStartup::chosenDatabaseConnects()
{
    TestHarness h;
    const QString other = h.path(QStringLiteral("藏品 其它.dat"));
    QVERIFY(TestDatabase::create(other));
    h.addItem(QStringLiteral("别处的藏品"), 1, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"),
              other);
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::Yes);
    h.dialogs().expectOpen(other);
    h.dialogs().expectMessage(Connected);
    h.startWindow();
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().last().icon, dlg::Icon::Information);
    QCOMPARE(h.settings().value(QStringLiteral("DataPathName")), other);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("别处的藏品"));
    QVERIFY(QFileInfo(other + QStringLiteral(".pics/202612")).isDir());
    QVERIFY(!QFileInfo::exists(h.defaultDataPath()));
}

// The settings file is made read-only, so the chosen file connects but saving its path fails with
// a warning naming the settings file.
void TestStartup::chosenDatabaseNotRemembered()
{
    TestHarness h;
    const QString other = h.path(QStringLiteral("other.dat"));
    QVERIFY(TestDatabase::create(other));
    h.addItem(QStringLiteral("别处的藏品"), 1, 0, 0, 0, QStringLiteral("2026-01-01 10:00:00"),
              other);
    QVERIFY(h.settings().sync());
    const QString file = h.settings().fileName();
    const QFileDevice::Permissions before = QFile::permissions(file);
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::No);
    h.dialogs().expectMessage(AskFind, dlg::Button::Yes);
    h.dialogs().expectOpen(other);
    h.dialogs().expectMessage(Connected);
    h.dialogs().expectMessage(
        QStringLiteral("无法保存数据库地址：设置文件 %1 无法写入！下次启动时仍需"
                       "重新查找数据库。")
            .arg(file));
    {
        // Permissions are enforced only inside this scope; where they cannot be, the check on
        // active fails the test.
        PermissionsEnforced enforced;
        QVERIFY(enforced.active());
        h.startWindow();
    }
    // Put back before any check, so a failing check that returns early still leaves the file
    // writable.
    QFile::setPermissions(file, before);
    VERIFY_BOXES(h);
    // This run works on the chosen file all the same.
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("别处的藏品"));
    QCOMPARE(h.dialogs().messages().last().icon, dlg::Icon::Exclamation);
}

// Each start and close writes the backup at exit; after two rounds the backup must hold the same
// content as the file.
void TestStartup::closingTwiceLeavesEqualBackup()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    const QString db = h.defaultDataPath();
    for (int round = 0; round < 2; ++round) {
        h.startWindow();
        h.closeWindow();
        VERIFY_BOXES(h);
    }
    // The copy is made page by page by the engine, whose header counters
    // differ; what it holds is the same.
    QCOMPARE(contentOf(db + QStringLiteral(".bak")), contentOf(db));
    QVERIFY(contentOf(db).join(QLatin1Char('\n')).contains(QStringLiteral("藏品")));
    // No .bak.part file is left behind after the exit backups.
    QVERIFY(!QFileInfo::exists(db + QStringLiteral(".bak.part")));
}

void TestStartup::damagedDatabaseAtExitKeepsBackup()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    // 200 items spread the file over several pages, which the damage below needs.
    for (int i = 0; i < 200; ++i)
        h.addItem(QStringLiteral("藏品%1").arg(i));
    const QString db = h.defaultDataPath();
    const QString bak = db + QStringLiteral(".bak");
    h.startWindow();
    h.closeWindow();
    const QByteArray goodBackup = fileBytes(bak);
    QVERIFY(!goodBackup.isEmpty());

    // The file is damaged while the program runs: its pages after the first
    // are overwritten, so it still opens but fails the check.
    h.startWindow();
    QByteArray bytes = fileBytes(db);
    QVERIFY(bytes.size() > 8192);
    // Every byte after the first 4096 becomes 0x5a, so the header still reads.
    for (qsizetype i = 4096; i < bytes.size(); ++i)
        bytes[i] = char(0x5a);
    QVERIFY(writeBytes(db, bytes));
    // The exit backup must report the failed check and leave the earlier good .bak byte for byte.
    h.dialogs().expectMessagePrefix(QStringLiteral("系统自动备份数据库时出现错误："));
    h.closeWindow();
    VERIFY_BOXES(h);
    QCOMPARE(fileBytes(bak), goodBackup);

    // A file that is no database at all.
    h.dialogs().clear();
    // Second case: a fresh database whose bytes are replaced while the program runs.
    QVERIFY(TestDatabase::create(db));
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    QVERIFY(writeBytes(db, QByteArray("garbage")));
    h.dialogs().expectMessagePrefix(QStringLiteral("系统自动备份数据库时出现错误："));
    h.closeWindow();
    VERIFY_BOXES(h);
    QCOMPARE(fileBytes(bak), goodBackup);
}

void TestStartup::writerDuringExitBackup()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    constexpr int Items = 20000;
    // What counts here is the file's size under a writer; indexing 20,000
    // long descriptions (and the writer's rows) would only take minutes
    // under the sanitizers.
    QVERIFY(dropTextIndex(h.defaultDataPath()));
    QVERIFY(fillItems(h.defaultDataPath(), Items));
    const QString db = h.defaultDataPath();
    const QString bak = db + QStringLiteral(".bak");
    // Four rounds: each start counts all 20000 items, a writer runs across the close, and the
    // backup taken at close must hold exactly 20000 items and pass quick_check; since each
    // transaction keeps the count, a copy that mixed two states would show it.
    for (int round = 0; round < 4; ++round) {
        h.startWindow();
        VERIFY_BOXES(h);
        // The result is counted at once and keeps no statement open: nothing
        // holds the file.
        QVERIFY(h.window()->results().isShown() && h.window()->results().count() == Items);
        Writer writer(db, Items);
        // Five commits before the close show the writer is active when the backup starts.
        QVERIFY(writer.waitForCommits(5));
        h.closeWindow();
        const int during = writer.commits();
        // Five more after closeWindow show the writer can still commit once the program has
        // closed.
        QVERIFY(writer.waitForCommits(during + 5));
        writer.stop();
        VERIFY_BOXES(h);
        QCOMPARE(TestDatabase::scalar(bak, QStringLiteral("PRAGMA quick_check")).toString(),
                 QStringLiteral("ok"));
        QCOMPARE(TestDatabase::scalar(bak, QStringLiteral("SELECT COUNT(*) FROM cp")).toInt(),
                 Items);
    }
}

void TestStartup::walDatabaseBackupHoldsEveryRow()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    const QString db = h.defaultDataPath();
    QVERIFY(fillItems(db, 100));
    // Another program keeps the collection open in WAL mode; its last five
    // items are committed but still only in the -wal file.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &other), SQLITE_OK);
    // wal_autocheckpoint=0 keeps the five rows out of the main file, so only a backup that reads
    // through the log sees them.
    QCOMPARE(sqlite3_exec(other, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(sqlite3_exec(other,
                              "INSERT INTO cp (name, ad, ud) VALUES ('日志中的藏品', "
                              "'2026-02-01 10:00:00', '2026-02-01 10:00:00')",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
    h.startWindow();
    // The newest item, present only in the log, is the one shown.
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("日志中的藏品"));
    h.closeWindow();
    // The other connection closes only after the exit backup, so the rows were still only in the
    // -wal while it ran.
    sqlite3_close(other);
    VERIFY_BOXES(h);
    const QString bak = db + QStringLiteral(".bak");
    // 100 filled items plus the 5 from the log.
    QCOMPARE(TestDatabase::scalar(bak, QStringLiteral("SELECT COUNT(*) FROM cp")).toInt(), 105);
    QCOMPARE(TestDatabase::scalar(bak, QStringLiteral("PRAGMA quick_check")).toString(),
             QStringLiteral("ok"));
}

void TestStartup::damagedBackupIsNotRestored()
{
    TestHarness h;
    const QString db = h.defaultDataPath();
    const QString bak = db + QStringLiteral(".bak");
    QVERIFY(TestDatabase::create(bak));
    QVERIFY(fillItems(bak, 300));
    // The backup still opens, but its pages after the schema are gone.
    QByteArray damagedBackup = fileBytes(bak);
    // Bytes from 8192 on are overwritten, keeping the first two 4096-byte pages.
    for (qsizetype i = 8192; i < damagedBackup.size(); ++i)
        damagedBackup[i] = char(0x5a);
    QVERIFY(writeBytes(bak, damagedBackup));
    const QByteArray unreadable("this is not a database, just some words that got here");
    QVERIFY(writeBytes(db, unreadable));

    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskRestore, dlg::Button::Yes);
    // The restore reports an error instead of copying the damaged backup in.
    h.dialogs().expectMessagePrefix(QStringLiteral("从系统默认的备份数据库恢复数据时出错："));
    h.dialogs().expectMessage(AskFind, dlg::Button::No);
    h.startWindow();
    VERIFY_BOXES(h);
    QVERIFY(h.dialogs().messages().at(2).text.size() > 20); // with the reason
    // Nothing was moved or replaced.
    QCOMPARE(fileBytes(db), unreadable);
    QCOMPARE(fileBytes(bak), damagedBackup);
    // Only the two files remain: nothing moved aside and no partial copy.
    QCOMPARE(QDir(QFileInfo(db).path()).entryList(QDir::Files),
             (QStringList{"db.dat", "db.dat.bak"}));
}

// Two harnesses on one collection file: the second is told it is in use, retries once, gives up,
// and later succeeds once the first has closed.
void TestStartup::secondProgramOnTheSameDatabase()
{
    const QString inUse = QStringLiteral("藏品数据库正在被另一个运行中的程序使用：");
    TestHarness first;
    QVERIFY(first.createDefaultDatabase());
    first.addItem(QStringLiteral("藏品"));
    first.startWindow();
    VERIFY_BOXES(first);

    // Another login with its own settings, on the same collection file.
    TestHarness second;
    second.settings().setValue(QStringLiteral("DataPathName"), first.defaultDataPath());
    // Yes retries the open; No ends start-up.
    second.dialogs().expectMessagePrefix(inUse, dlg::Button::Yes); // try again
    second.dialogs().expectMessagePrefix(inUse, dlg::Button::No);  // end
    MainWindow* w = second.startWindow();
    VERIFY_BOXES(second);
    QVERIFY(!w->isVisible());
    const auto box = second.dialogs().messages().constFirst();
    QCOMPARE(box.buttons, dlg::Buttons::YesNo);
    QCOMPARE(box.icon, dlg::Icon::Question);
    QVERIFY(box.text.contains(first.defaultDataPath()));
    // The first one's settings were not touched by the second.
    QVERIFY(!second.settings().contains(QStringLiteral("OrderBy")));

    // Once the first has ended, the second opens the file.
    first.closeWindow();
    VERIFY_BOXES(first);
    // Cleared so the second run is checked afresh, with no box expected.
    second.dialogs().clear();
    second.startWindow();
    VERIFY_BOXES(second);
    QVERIFY(second.window()->isVisible());
    QCOMPARE(second.edit(QStringLiteral("Text2"))->text(), QStringLiteral("藏品"));
}

// Stored positions far off screen: negative values clamp to 0,0 and huge ones to the bottom-right
// corner of the available area.
void TestStartup::windowPlacement_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("expected"); // "x,y" or "right,bottom"
    QTest::newRow("negative") << "-7500"
                              << "-7500"
                              << "0,0";
    QTest::newRow("beyond") << "1500000"
                            << "1500000"
                            << "right,bottom";
}

void TestStartup::windowPlacement()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, expected);
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.settings().setValue(QStringLiteral("frmMainX"), x);
    h.settings().setValue(QStringLiteral("frmMainY"), y);
    MainWindow* w = h.startWindow();
    const QSize screen = w->availableScreenSize();
    QPoint want;
    // For example, on a 1920x1040 area with an 800x586 window, "right,bottom" means 1120,454.
    if (expected == QLatin1String("right,bottom"))
        want = QPoint(screen.width() - w->width(), screen.height() - w->height());
    else
        want = QPoint(expected.section(QLatin1Char(','), 0, 0).toInt(),
                      expected.section(QLatin1Char(','), 1, 1).toInt());
    QCOMPARE(w->pos(), want);
}

XIULAN_TEST_MAIN(TestStartup)
void TestStartup::lockedFileIsNotOfferedTheRestore()
{
    // Another program holds the healthy file: in use, never "damaged".
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    const QByteArray before = fileBytes(h.defaultDataPath());
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(h.defaultDataPath().toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN EXCLUSIVE keeps every other connection from reading, so the program's open fails as
    // busy, not as damage.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    h.dialogs().expectMessagePrefix(QStringLiteral("藏品数据库正在被另一个运行中的程序使用："),
                                    dlg::Button::Yes);
    h.dialogs().expectMessagePrefix(QStringLiteral("藏品数据库正在被另一个运行中的程序使用："),
                                    dlg::Button::No);
    h.startWindow();
    VERIFY_BOXES(h);
    // No box may mention restoring.
    for (const auto& box : h.dialogs().messages())
        QVERIFY(!box.text.contains(QStringLiteral("恢复")));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Nothing was moved aside or replaced.
    QCOMPARE(fileBytes(h.defaultDataPath()), before);
    // No *damaged* file may appear in the Data folder.
    QCOMPARE(QDir(h.appPath() + QStringLiteral("/Data"))
                 .entryList({QStringLiteral("*damaged*")}, QDir::Files),
             QStringList());
}

// Two kinds of file that start-up refuses but must not treat as damaged, each with a phrase its
// message has to contain.
void TestStartup::foreignFileIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("newer version") << "newer"
                                   << "请使用更新版本的程序。数据库文件没有被改动。";
    QTest::newRow("a folder") << "folder"
                              << "不是普通文件，而是一个文件夹";
}

void TestStartup::foreignFileIsLeftAlone()
{
    // Neither a newer program's collection nor a folder in its place is
    // damaged: it is not offered the restore and nothing is moved aside,
    // though a backup is there.
    QFETCH(QString, kind);
    QFETCH(QString, said);
    TestHarness h;
    const QString db = h.defaultDataPath();
    const QString bak = db + QStringLiteral(".bak");
    QVERIFY(TestDatabase::create(bak));
    if (kind == QLatin1String("newer")) {
        QVERIFY(h.createDefaultDatabase());
        h.addItem(QStringLiteral("新版本的藏品"));
        // user_version one above Database::currentVersion marks the file as written by a newer
        // program.
        QVERIFY(TestDatabase::exec(
            db, QStringLiteral("PRAGMA user_version = %1").arg(Database::currentVersion() + 1)));
    } else {
        // A folder with content stands where the file should be.
        QVERIFY(QDir().mkpath(db + QStringLiteral("/something")));
    }
    // For a folder both reads fail and give empty arrays, so the later comparison still holds.
    const QByteArray before = fileBytes(db);
    const QByteArray backup = fileBytes(bak);

    // No restore question: the error is followed straight by the search question.
    h.dialogs().expectMessagePrefix(ConnectError);
    h.dialogs().expectMessage(AskFind, dlg::Button::No);
    MainWindow* w = h.startWindow();
    VERIFY_BOXES(h);
    QVERIFY(!w->isVisible());
    const QString told = h.dialogs().messages().constFirst().text;
    QVERIFY2(told.contains(said), qPrintable(told));
    QCOMPARE(fileBytes(db), before);
    QCOMPARE(QFileInfo(db).isDir(), kind == QLatin1String("folder"));
    QCOMPARE(fileBytes(bak), backup);
    // AllEntries also catches a folder moved aside, not only a file.
    QCOMPARE(QDir(h.appPath() + QStringLiteral("/Data"))
                 .entryList({QStringLiteral("*damaged*")}, QDir::AllEntries),
             QStringList());
}

#include "tst_startup.moc"
