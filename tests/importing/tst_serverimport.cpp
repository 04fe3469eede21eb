/*
 * Drives imports from a CSV file into a collection held on a test server, both in process through
 * ImportRun::run and through the program's command line, and checks the server tables, the working
 * copies and their search indexes afterwards. init starts a fresh TestServer, creates the two
 * group roles, uploads a fixture collection and writes one 9-byte attachment under the CSV's
 * folder. Each test then writes its own CSV at m_csv. open creates collections with working copies
 * under copies/, while attachmentSize and serverCount read the server through their own
 * connections rather than through a copy. Snapshots taken before a stopped, refused or killed
 * import are compared with the server after it.
 */
#include "ImportFixture.h"
#include "ProgramRun.h"
#include "ServerFixture.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "TestServer.h"

#include "importing/CsvReader.h"
#include "importing/ImportMapping.h"
#include "importing/ImportRun.h"
#include "store/attachments/StorePaths.h"
#include "store/collection/Collection.h"
#include "store/collection/ServerMirror.h"
#include "store/database/Database.h"
#include "store/database/SearchIndex.h"
#include "store/model/AttachmentList.h"
#include "store/server/ServerCollection.h"
#include "store/server/ServerConnection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using ImportFixture::optionsFor;

namespace {

// Fixed time handed to each in-process ImportRun::run call, so the runs do not depend on the
// current clock.
const QDateTime Now(QDate(2026, 12, 14), QTime(10, 0, 0));

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are made first, such as in/图 for the attachment, because QFile does
    // not create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY inside this void helper returns from the helper alone; the calling test carries on
    // with the failure already recorded.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// An import into a collection on a server: written there in one
// transaction, taken by this window's working copy at once and by other
// clients' copies through the notices; stopped or refused, it leaves the
// server as it was.
class TestServerImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void importReachesTheServerAndEveryCopy();
    void stoppedOrRefusedLeavesTheServerAsItWas_data();
    void stoppedOrRefusedLeavesTheServerAsItWas();
    void editorMayImport();
    void commandLine_data();
    void commandLine();
    void killedCommandLineImportLeavesNothing();

private:
    bool open(Collection* c, const QString& name, const QString& user = QStringLiteral("xiulan"));
    QString attachmentSize(const QString& name);
    qint64 serverCount(const QString& sql);

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of the empty database made in init, passed to openServer on every call of open.
    QString m_empty;
    // The CSV at in/in.csv; each test overwrites it before its import.
    QString m_csv;
    // Error slot shared by open, attachmentSize and serverCount; only open clears it before its
    // attempt.
    StoreError m_error;
};

void TestServerImport::init()
{
    XIULAN_NEED_SERVER();
    // init runs before every test function and every data row, so each one gets a server of its
    // own.
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isReady());
    m_dir = std::make_unique<QTemporaryDir>();
    m_empty = m_dir->filePath(QStringLiteral("empty.dat"));
    // An empty database file; open hands it to openServer together with each copy path.
    QVERIFY(TestDatabase::create(m_empty));
    // The grants to the roles are given when the collection is uploaded.
    for (const char* group : {"xiulan_reader", "xiulan_editor"})
        m_server->exec(QStringLiteral("DO $$ BEGIN CREATE ROLE %1 NOLOGIN; EXCEPTION WHEN "
                                      "duplicate_object OR unique_violation THEN NULL; END $$")
                           .arg(QLatin1String(group)));
    // Comes after the role loop, because this upload is where the grants to those roles are given.
    QVERIFY(ServerFixture::upload(
        *m_server, ServerFixture::makeFile(m_dir->filePath(QStringLiteral("fixture.dat")))));
    m_csv = m_dir->filePath(QStringLiteral("in/in.csv"));
    // CSV rows name this file as 图/a.jpg, a path under the CSV's own folder. Its 9 bytes are the
    // size attachmentSize is later expected to report.
    writeFile(m_dir->filePath(QStringLiteral("in/图/a.jpg")), "picture a");
}

void TestServerImport::cleanup()
{
    // The server is released first, then the temporary folder that holds the copies, the CSV and
    // the empty database.
    m_server.reset();
    m_dir.reset();
}

bool TestServerImport::open(Collection* c, const QString& name, const QString& user)
{
    // Cleared first, so an error left by an earlier call cannot be taken for this one's.
    m_error = StoreError();
    // The working copy goes to copies/<name> under the temporary folder. Two calls with different
    // names therefore give two separate copies of the same server collection.
    const bool ok =
        c->openServer(m_server->address(user), {},
                      m_dir->filePath(QStringLiteral("copies/") + name), m_empty, {}, &m_error);
    // The description is logged because callers see only the boolean through QVERIFY.
    if (!ok)
        qWarning() << m_error.description();
    return ok;
}

QString TestServerImport::attachmentSize(const QString& name)
{
    // Connects with the address's default user, apart from any Collection, so the size comes from
    // the server's attachment table itself.
    auto conn = ServerConnection::open(m_server->address(), {}, &m_error);
    ServerRows rows;
    // A failed read returns "unreadable" and a missing row returns "none". A failed comparison
    // with "9" then shows which of the two happened.
    if (!conn || !conn->query(QStringLiteral("SELECT size FROM attachment WHERE name = $1"), {name},
                              &rows, &m_error))
        return QStringLiteral("unreadable");
    return rows.count() ? rows.text(0, 0) : QStringLiteral("none");
}

qint64 TestServerImport::serverCount(const QString& sql)
{
    // Returns -1 when connecting or querying fails, a value no count can take. Otherwise it
    // returns the first column of the first row, so the query must yield at least one row.
    auto conn = ServerConnection::open(m_server->address(), {}, &m_error);
    ServerRows rows;
    if (!conn || !conn->query(sql, {}, &rows, &m_error))
        return -1;
    return rows.int64(0, 0);
}

void TestServerImport::importReachesTheServerAndEveryCopy()
{
    Collection here;
    Collection there; // another cataloguer's window
    QVERIFY(open(&here, QStringLiteral("here.dat")));
    QVERIFY(open(&there, QStringLiteral("there.dat")));
    // More rows than a notice names one by one.
    QByteArray csv = "藏品名称,编号,藏品数量,所属分类,藏品附件\n"
                     "青花瓶,IMP-1,2,瓷器 > 粉彩,图/a.jpg\n"
                     "铜镜,IMP-2,1,Bronze,\n";
    // Adds 600 generated rows numbered IMP-3 to IMP-602 (i = 0 gives IMP-3, i = 599 gives
    // IMP-602). With the two rows above, that makes the 602 distinct numbers the summary must
    // report as added.
    for (int i = 0; i < 600; ++i)
        csv += QStringLiteral("玉件%1,IMP-%2,1,玉器 > 古玉,\n").arg(i).arg(i + 3).toUtf8();
    writeFile(m_csv, csv);
    // The spies are attached before the run, so signals emitted while it runs are recorded.
    QSignalSpy items(&here, &Collection::itemsChanged);
    QSignalSpy categories(&here, &Collection::categoriesChanged);
    CsvReader reader(m_csv);
    // Returns its Summary once the run is over, so the checks below read the results without
    // waiting.
    const ImportRun::Summary summary = ImportRun::run(here, reader, optionsFor(m_csv), Now);
    QVERIFY2(summary.ok(), qPrintable(summary.error));
    QCOMPARE(summary.added, 602);
    QCOMPARE(summary.categories, 3); // 粉彩 under 瓷器, 玉器 and 古玉; Bronze is there
    // Only IMP-1 names a file.
    QCOMPARE(summary.files, 1);

    // This window's copy holds the rows as the server does, as soon as the import ends.
    const QStringList server = ServerFixture::serverRows(*m_server);
    QCOMPARE(ServerFixture::copyRows(*here.database()), server);
    QCOMPARE(ServerFixture::copyCategories(*here.database()),
             ServerFixture::serverCategories(*m_server));
    // Non-empty spies show the window was told about the new items and categories, not only that
    // its copy changed.
    QVERIFY(!items.isEmpty());
    QVERIFY(!categories.isEmpty());
    // The file is on the server, whole, and in the copy's folder.
    const QString fj =
        TestDatabase::scalar(here.path(), QStringLiteral("SELECT fj FROM cp WHERE bh='IMP-1'"))
            .toString();
    const QStringList names = AttachmentList::parse(fj).entries();
    // Exactly one name, matching the single file the row gave.
    QCOMPARE(names.size(), 1);
    // 9 is the length of "picture a", written in init.
    QCOMPARE(attachmentSize(names.constFirst()), QStringLiteral("9"));
    QFile copied(StorePaths::attachmentPath(here.path(), names.constFirst()));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("picture a"));

    // The other window's copy follows within a second or so.
    QTRY_COMPARE_WITH_TIMEOUT(ServerFixture::copyRows(*there.database()), server, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(ServerFixture::copyCategories(*there.database()),
                              ServerFixture::serverCategories(*m_server), 5000);
    // Both copies' search indexes took the rows in bulk.
    for (Collection* c : {&here, &there}) {
        StoreError indexError;
        // Both copies must be Ready and pass the check: the one filled by the import itself and
        // the one filled from elsewhere.
        QCOMPARE(SearchIndex::state(*c->database()), SearchIndex::State::Ready);
        QVERIFY2(SearchIndex::check(*c->database(), &indexError),
                 qPrintable(indexError.description()));
    }

    // Again with updates: the stored item takes the file's columns.
    // A number new to the collection twice: the second row updates the first,
    // and texts reach the server exactly as written.
    writeFile(m_csv, "藏品名称,编号,藏品数量\n青花瓶,IMP-1,7\n新来的,IMP-9000,1\n"
                     "\"引号\"\"与\\反斜杠😀 {\"\"a\"\":[1]}\",IMP-9000,3\n");
    // Update makes rows whose number already exists change the stored item. IMP-1 takes quantity
    // 7. IMP-9000 is added by the first row and updated by the second, so updated is 2 and added
    // is 1. The last name is a quoted CSV field in which each doubled quote becomes one quote.
    ImportOptions options = optionsFor(m_csv);
    options.duplicates = ImportOptions::Duplicates::Update;
    CsvReader again(m_csv);
    const ImportRun::Summary updated = ImportRun::run(here, again, options, Now);
    QVERIFY2(updated.ok(), qPrintable(updated.error));
    QCOMPARE(updated.updated, 2);
    QCOMPARE(updated.added, 1);
    // sl is cast because serverCount reads its value as int64. A result of 7 shows the update
    // reached the server.
    QCOMPARE(serverCount(QStringLiteral("SELECT sl::bigint FROM cp WHERE bh = 'IMP-1'")), 7);
    // Quantity 3 and a byte-for-byte name match show the second IMP-9000 row's values replaced the
    // first's.
    QCOMPARE(serverCount(QStringLiteral("SELECT count(*) FROM cp WHERE bh = 'IMP-9000' AND sl = 3 "
                                        "AND name = '引号\"与\\反斜杠😀 {\"a\":[1]}'")),
             1);
    // Only one row in all, so the repeated number did not produce a second item.
    QCOMPARE(serverCount(QStringLiteral("SELECT count(*) FROM cp WHERE bh = 'IMP-9000'")), 1);
    QCOMPARE(ServerFixture::copyRows(*here.database()), ServerFixture::serverRows(*m_server));
    QTRY_COMPARE_WITH_TIMEOUT(ServerFixture::copyRows(*there.database()),
                              ServerFixture::serverRows(*m_server), 5000);
}

void TestServerImport::stoppedOrRefusedLeavesTheServerAsItWas_data()
{
    // reader picks the role the copy opens with; status is the Summary status the run must end
    // with.
    QTest::addColumn<bool>("reader");
    QTest::addColumn<int>("status");
    // Both rows stop the run through the progress callback. With a reader's role, the run is
    // expected to end as Failed instead of Cancelled.
    QTest::newRow("stopped at the end") << false << int(ImportRun::Summary::Status::Cancelled);
    QTest::newRow("a reader's role") << true << int(ImportRun::Summary::Status::Failed);
}

void TestServerImport::stoppedOrRefusedLeavesTheServerAsItWas()
{
    QFETCH(bool, reader);
    QFETCH(int, status);
    QString user = QStringLiteral("xiulan");
    if (reader) {
        // The role name takes the last 8 characters of the test database's name, tying it to this
        // server.
        user = QStringLiteral("r_") + m_server->databaseName().right(8);
        QVERIFY(m_server->makeRole(user, QStringLiteral("xiulan_reader")));
    }
    Collection here;
    QVERIFY(open(&here, QStringLiteral("here.dat"), user));
    writeFile(m_csv, "藏品名称,编号,所属分类,藏品附件\n"
                     "青花瓶,IMP-1,瓷器 > 粉彩,图/a.jpg\n"
                     "铜镜,IMP-2,铜器,\n");
    // Server state is recorded after the CSV is written and before the run, to compare with the
    // state after it.
    const QStringList rows = ServerFixture::serverRows(*m_server);
    const QStringList categories = ServerFixture::serverCategories(*m_server);
    const qint64 files = serverCount(QStringLiteral("SELECT count(*) FROM attachment"));

    CsvReader csv(m_csv);
    // The progress callback returns false every time it is called.
    const ImportRun::Summary summary = ImportRun::run(
        here, csv, optionsFor(m_csv), Now, false, [](const ImportRun::Progress&) { return false; });
    QCOMPARE(int(summary.status), status);
    // A reader's run must also carry the server's refusal text in its error.
    if (reader)
        QVERIFY2(summary.error.contains(QStringLiteral("没有执行此操作的权限")),
                 qPrintable(summary.error));
    QCOMPARE(ServerFixture::serverRows(*m_server), rows);
    QCOMPARE(ServerFixture::serverCategories(*m_server), categories);
    QCOMPARE(serverCount(QStringLiteral("SELECT count(*) FROM attachment")), files);
    // The working copy must match the old rows as well, not only the server.
    QCOMPARE(ServerFixture::copyRows(*here.database()), rows);
    QCOMPARE(ServerFixture::copyCategories(*here.database()), categories);

    // The notices held during the import flow again.
    QVERIFY(m_server->exec(QStringLiteral("UPDATE cp SET name = '别处改的' WHERE id = "
                                          "(SELECT min(id) FROM cp)")));
    // The edit is made directly on the server, outside any Collection. It can reach the copy only
    // once updates flow to it again.
    QTRY_COMPARE_WITH_TIMEOUT(ServerFixture::copyRows(*here.database()),
                              ServerFixture::serverRows(*m_server), 5000);
}

void TestServerImport::editorMayImport()
{
    // An editor-group role named from the database, like the reader role in the test above.
    const QString editor = QStringLiteral("e_") + m_server->databaseName().right(8);
    QVERIFY(m_server->makeRole(editor, QStringLiteral("xiulan_editor")));
    Collection here;
    QVERIFY(open(&here, QStringLiteral("here.dat"), editor));
    writeFile(m_csv, "藏品名称,编号,所属分类,藏品附件\n"
                     "青花瓶,IMP-1,瓷器 > 粉彩,图/a.jpg\n"
                     "铜镜,IMP-2,Bronze,\n");
    CsvReader csv(m_csv);
    const ImportRun::Summary summary = ImportRun::run(here, csv, optionsFor(m_csv), Now);
    QVERIFY2(summary.ok(), qPrintable(summary.error));
    // Two rows in the CSV, two items added.
    QCOMPARE(summary.added, 2);
    QCOMPARE(ServerFixture::copyRows(*here.database()), ServerFixture::serverRows(*m_server));
    // The deletes an editor makes are remembered for the copies too.
    ServerCollection other;
    // A second connection as the same editor, opened apart from the window's Collection.
    QVERIFY(other.open(m_server->address(editor), {}, &m_error, false));
    // Removes item 12 using the version the window's copy holds, which the comparison above shows
    // is in step with the server. The fixture must hold an item with id 12.
    QVERIFY(other.remove(12, here.rowVersion(12), &m_error));
}

void TestServerImport::commandLine_data()
{
    // extra is appended to the command line, said must appear in standard output, and items is how
    // many CLI- items the server ends with.
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("items");
    QTest::newRow("import") << QStringList() << QStringLiteral("新增藏品 2 件") << 2;
    // A dry run must leave the server without the items, the category and the file.
    QTest::newRow("dry run") << QStringList{QStringLiteral("--dry-run")} << QStringLiteral("试导入")
                             << 0;
}

void TestServerImport::commandLine()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, said);
    QFETCH(int, items);
    writeFile(m_csv, "藏品名称,编号,所属分类,藏品附件\n"
                     "命令行甲,CLI-1,瓷器 > 粉彩,图/a.jpg\n"
                     "命令行乙,CLI-2,Bronze,\n");
    // Runs the program against the server given as --db, with extra placed after the standard
    // arguments.
    const Run r = runProgram(QStringList{QStringLiteral("--import-csv"), m_csv,
                                         QStringLiteral("--db"), m_server->address().text()} +
                                 extra,
                             m_dir->path());
    // Both output streams go into the failure message.
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    QVERIFY2(r.out.contains(said), qPrintable(r.out));
    QCOMPARE(serverCount(QStringLiteral("SELECT count(*) FROM cp WHERE bh LIKE 'CLI-%'")), items);
    // qint64(items > 0) is 1 for the import and 0 for the dry run. The new 粉彩 category and the
    // 9-byte file must exist only when items were added.
    QCOMPARE(serverCount(QStringLiteral("SELECT count(*) FROM fl WHERE fname = '粉彩'")),
             qint64(items > 0));
    // Ties the file to CLI-1 by looking for its name between two '|' characters inside CLI-1's fj.
    QCOMPARE(serverCount(QStringLiteral("SELECT count(*) FROM attachment a JOIN cp ON "
                                        "position('|' || a.name || '|' in cp.fj) > 0 "
                                        "WHERE cp.bh = 'CLI-1' AND a.size = 9")),
             qint64(items > 0));
}

void TestServerImport::killedCommandLineImportLeavesNothing()
{
    // One 64 KiB file named by every one of the 1000 rows, giving the run many files to stage.
    writeFile(m_dir->filePath(QStringLiteral("in/大.bin")), QByteArray(64 * 1024, 'b'));
    QByteArray csv = "藏品名称,编号,藏品附件\n";
    for (int i = 0; i < 1000; ++i)
        csv += QStringLiteral("杀%1,KILL-%1,大.bin\n").arg(i).toUtf8();
    writeFile(m_csv, csv);
    // Server state before the process starts, compared after the kill.
    const QStringList rows = ServerFixture::serverRows(*m_server);
    const qint64 files = serverCount(QStringLiteral("SELECT count(*) FROM attachment"));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME points into the temporary folder and XDG_CACHE_HOME is removed. The cache therefore
    // falls back to HOME/.cache, which puts the imports folder below inside m_dir.
    env.insert(QStringLiteral("HOME"), m_dir->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    p.setProcessEnvironment(env);
    // Started directly, not through runProgram, because the test needs the process id and must
    // kill the process while it runs.
    p.start(QStringLiteral(XIULAN_PROGRAM), {QStringLiteral("--import-csv"), m_csv,
                                             QStringLiteral("--db"), m_server->address().text()});
    QVERIFY(p.waitForStarted());
    const QString imports =
        m_dir->filePath(QStringLiteral(".cache/岫澜收藏品管理系统/servers/imports"));
    // The staging path includes the child's process id, so it belongs to this run alone.
    const QString staging = StorePaths::attachmentFolder(QDir(imports).filePath(
                                QStringLiteral("import-%1.dat").arg(p.processId()))) +
                            QStringLiteral("/.staging");
    // Killed while it stages and uploads the files: nothing was committed.
    QTRY_VERIFY_WITH_TIMEOUT(
        QDir(staging).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() >= 20, 60000);
    ::kill(pid_t(p.processId()), SIGKILL);
    QVERIFY(p.waitForFinished());
    QCOMPARE(ServerFixture::serverRows(*m_server), rows);
    QCOMPARE(serverCount(QStringLiteral("SELECT count(*) FROM attachment")), files);
    // The staging folder is still present after the kill, so any removal seen later comes from the
    // next import.
    QVERIFY(QFileInfo::exists(staging));

    // The next import sweeps what the killed one left in the cache.
    writeFile(m_csv, "藏品名称,编号\n活着,ALIVE-1\n");
    // A second, small import with the same temporary folder.
    const Run r = runProgram(
        {QStringLiteral("--import-csv"), m_csv, QStringLiteral("--db"), m_server->address().text()},
        m_dir->path());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    // The imports folder is empty afterwards, including what the killed run left.
    QCOMPARE(QDir(imports).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(serverCount(QStringLiteral("SELECT count(*) FROM cp WHERE bh = 'ALIVE-1'")), 1);
}

XIULAN_TEST_MAIN(TestServerImport)
#include "tst_serverimport.moc"
