/*
 * Tests how a collection database is opened: its schema version check, the upgrade from version
 * zero, and the errors the user is shown. Before each test, `init` makes a fresh collection in a
 * new temporary directory. Each test then damages, downgrades, locks or replaces that file, or
 * builds a second file beside it. It calls `Database::open`, `Database::openReadOnly` or
 * `SchemaUpgrade::run`, then reads the file back through `TestDatabase` or raw sqlite3 to check
 * what the call left behind. Permission tests wrap the open call in `AsOrdinaryUser`, since checks
 * that refuse access do not hold for root.
 */
#include "TestDatabase.h"
#include "TestMain.h"

#include "store/database/Database.h"
#include "store/database/SchemaUpgrade.h"
#include "store/model/StoreError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Opening a collection: schema versions and the errors a user reads.
class TestSchema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before every test function, so each test starts from its own freshly built
    // collection.
    void init();
    void schemaFileIsCurrentVersion();
    void upgradeFromVersionZeroKeepsRows();
    void failedUpgradeRollsBack();
    void eachStepCommitsOnItsOwn();
    void newerVersionRefusedUntouched();
    void openErrors_data();
    void openErrors();
    void descriptions_data();
    void descriptions();
    void onlyARegularFileIsOpened_data();
    void onlyARegularFileIsOpened();
    void interruptedWriteIsRolledBackForReading();

private:
    // A collection as an older program left it: the three tables, rows, no
    // index and user_version 0.
    void makeVersionZero(const QString& path);
    // Returns the whole file content, or an empty array when the file cannot be opened, so a
    // missing or unreadable file compares as empty.
    static QByteArray bytes(const QString& path);
    // Names, from a fixed list of five, the indexes the file's schema holds.
    static QStringList indexes(const QString& path);

    // Replacing this pointer deletes the previous temporary directory and everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of the collection that `init` builds in `m_dir`; most tests change this file in place.
    QString m_db;
};

namespace {

// Root may write any file; tests of access rights act as an ordinary user.
class AsOrdinaryUser {
public:
    // Switches the effective user only when running as root. Otherwise `m_switched` stays false
    // and nothing changes.
    AsOrdinaryUser()
    {
        if (geteuid() == 0)
            m_switched = seteuid(65534) == 0;
    }
    // Goes back to root only if the constructor switched. Failing to do so aborts the run, since
    // later tests would run with the wrong rights.
    ~AsOrdinaryUser()
    {
        if (m_switched && seteuid(0) != 0)
            qFatal("cannot return to root");
    }
    // Copying is forbidden so that no two objects try to restore the same switch.
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool m_switched = false;
};

} // namespace

void TestSchema::init()
{
    // Placed before the create call, so that if creation fails the new directory still replaces
    // the last test's one.
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = m_dir->filePath(QStringLiteral("db.dat"));
    QVERIFY(TestDatabase::create(m_db));
}

QByteArray TestSchema::bytes(const QString& path)
{
    QFile f(path);
    // An open failure yields an empty array rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList TestSchema::indexes(const QString& path)
{
    QStringList out;
    // Only these five names are checked; any other index is ignored by this helper.
    for (const char* name : {"fl_parent", "cp_live", "cp_ud", "cp_sl", "cp_cat"}) {
        const QVariant sql = TestDatabase::scalar(
            path, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' AND name=?"),
            {QLatin1String(name)});
        // The query yields no row for an absent index, so the variant is invalid and the name is
        // left out. The result keeps the list's order, which lets two files be compared directly.
        if (sql.isValid())
            out.append(QLatin1String(name));
    }
    return out;
}

// Builds a version-zero file at `path` and confirms it has none of the listed indexes, so later
// checks can see what the upgrade added.
void TestSchema::makeVersionZero(const QString& path)
{
    QVERIFY(TestDatabase::createVersionZero(path));
    QCOMPARE(indexes(path), QStringList());
}

// Checks the stored `user_version` and what `Database::open` reports, both against
// `Database::currentVersion()`.
void TestSchema::schemaFileIsCurrentVersion()
{
    // The empty database the build makes is a collection of the program's own version.
    QCOMPARE(TestDatabase::scalar(m_db, QStringLiteral("PRAGMA user_version")).toInt(),
             Database::currentVersion());
    StoreError error;
    auto db = Database::open(m_db, &error);
    QVERIFY2(db, qPrintable(error.description()));
    QCOMPARE(db->schemaVersion(), Database::currentVersion());
    // A current version of at least 1 means version zero is always older, so the upgrade tests
    // have something to upgrade.
    QVERIFY(Database::currentVersion() >= 1);
}

void TestSchema::upgradeFromVersionZeroKeepsRows()
{
    // A name with non-ASCII characters and a space exercises path encoding during open and
    // upgrade.
    const QString path = m_dir->filePath(QStringLiteral("旧 藏品.dat"));
    makeVersionZero(path);
    // Joins every row's id, name, sl and ud into one string, so any lost or changed row shows up
    // as a different value after the upgrade.
    const QString rowsSql = QStringLiteral(
        "SELECT group_concat(id || ':' || name || ':' || sl || ':' || ud, ';') FROM cp");
    const QString before = TestDatabase::scalar(path, rowsSql).toString();
    QVERIFY(!before.isEmpty());

    StoreError error;
    auto db = Database::open(path, &error);
    QVERIFY2(db, qPrintable(error.description()));
    QCOMPARE(db->schemaVersion(), Database::currentVersion());
    QVERIFY(db->quickCheck(&error));
    // Closes the connection before reading the file through `TestDatabase`, so the reads see the
    // committed result.
    db.reset();

    QCOMPARE(TestDatabase::scalar(path, QStringLiteral("PRAGMA user_version")).toInt(),
             Database::currentVersion());
    QCOMPARE(TestDatabase::scalar(path, rowsSql).toString(), before);
    QCOMPARE(TestDatabase::scalar(path, QStringLiteral("SELECT COUNT(*) FROM fl")).toInt(), 2);
    QCOMPARE(TestDatabase::scalar(path, QStringLiteral("SELECT dw0 FROM dw")).toString(),
             QStringLiteral("通宝"));
    // The same indexes as a new collection, with the same definitions.
    QCOMPARE(indexes(path), indexes(m_db));
    // Strips `IF NOT EXISTS` from each index definition before comparing. That clause can differ
    // between the upgrade's statements and a fresh schema while the indexes themselves are the
    // same.
    const QString indexSql =
        QStringLiteral("SELECT group_concat(sql, ';') FROM (SELECT replace(sql, 'IF NOT EXISTS ', "
                       "'') AS sql FROM sqlite_master WHERE type='index' ORDER BY name)");
    QCOMPARE(TestDatabase::scalar(path, indexSql).toString(),
             TestDatabase::scalar(m_db, indexSql).toString());
    // And the same text index, filled from the rows already there.
    const QString textIndexSql = QStringLiteral(
        "SELECT group_concat(type || ' ' || name || ' ' || coalesce(sql, ''), ';') FROM (SELECT * "
        "FROM sqlite_master WHERE name GLOB 'cp_fts*' OR name IN ('cp_seq', 'cp_grams') ORDER BY "
        "name)");
    QCOMPARE(TestDatabase::scalar(path, textIndexSql).toString(),
             TestDatabase::scalar(m_db, textIndexSql).toString());
    // The search term is 'g' followed by the hex of the text. Three rows match it, so the text
    // index was filled from the rows already there, not just created empty.
    QCOMPARE(TestDatabase::scalar(path, QStringLiteral("SELECT count(*) FROM cp_fts WHERE cp_fts "
                                                       "MATCH 'g' || hex('藏品')"))
                 .toInt(),
             3);

    // A second open finds nothing to do.
    const QByteArray upgraded = bytes(path);
    // Reopening at the current version must write nothing: the file's bytes must stay identical.
    QVERIFY(Database::open(path, &error));
    QCOMPARE(bytes(path), upgraded);
}

void TestSchema::failedUpgradeRollsBack()
{
    // Downgrades the test's own collection in place, so it starts with three rows in `cp` and no
    // indexes.
    makeVersionZero(m_db);
    // A table with an index's name: the step fails after its first index.
    QVERIFY(TestDatabase::exec(m_db, QStringLiteral("CREATE TABLE cp_live (x)")));
    StoreError error;
    QVERIFY(!Database::open(m_db, &error));
    // The clash is a generic SQL error, so the error kind is Other. Its raw text names the object
    // that clashed.
    QCOMPARE(error.kind(), StoreError::Kind::Other);
    QVERIFY2(error.text().contains(QLatin1String("cp_live")), qPrintable(error.text()));
    // The user-facing description contains the raw SQLite text inside full-width parentheses.
    QVERIFY(
        error.description().contains(QStringLiteral("（") + error.text() + QStringLiteral("）")));
    // The failed step leaves user_version at 0, no listed index and all three rows. The index
    // created before the failure is rolled back with the rest of the step.
    QCOMPARE(TestDatabase::scalar(m_db, QStringLiteral("PRAGMA user_version")).toInt(), 0);
    QCOMPARE(indexes(m_db), QStringList());
    QCOMPARE(TestDatabase::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM cp")).toInt(), 3);
    // No leftover rollback journal means the transaction was fully ended.
    QVERIFY(!QFileInfo::exists(m_db + QStringLiteral("-journal")));
}

void TestSchema::eachStepCommitsOnItsOwn()
{
    makeVersionZero(m_db);
    QString why;
    // This call takes a `QString*`: it is the other way of opening that reports only the
    // description text.
    auto db = Database::open(m_db, &why);
    QVERIFY2(db, qPrintable(why));
    // The open has already upgraded the file, so user_version is reset to 0 to make `run` apply
    // the test's own steps from the start.
    QVERIFY(db->exec(QStringLiteral("PRAGMA user_version = 0"), nullptr));
    // Two steps. The first succeeds. The second creates a table and then fails on a missing table,
    // so its own work must be undone.
    const QList<SchemaUpgrade::Step> steps = {
        [](Database& d, StoreError* e) {
            return d.exec(QStringLiteral("CREATE TABLE step_one (x)"), e);
        },
        [](Database& d, StoreError* e) {
            return d.exec(QStringLiteral("CREATE TABLE step_two (x)"), e) &&
                   d.exec(QStringLiteral("INSERT INTO no_such_table VALUES (1)"), e);
        },
    };
    StoreError error;
    // Starting at version 0, each step that succeeds advances the version. The second step's
    // failure ends the run with false.
    QVERIFY(!SchemaUpgrade::run(*db, 0, steps, &error));
    QCOMPARE(error.kind(), StoreError::Kind::MissingTable);
    // After the failure, no transaction may be left open on the connection.
    QVERIFY(!db->inTransaction());
    db.reset();
    // The first step stays done; the second left nothing behind.
    QCOMPARE(TestDatabase::scalar(m_db, QStringLiteral("PRAGMA user_version")).toInt(), 1);
    QCOMPARE(TestDatabase::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master "
                                                       "WHERE name='step_one'"))
                 .toInt(),
             1);
    QCOMPARE(TestDatabase::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master "
                                                       "WHERE name='step_two'"))
                 .toInt(),
             0);
}

void TestSchema::newerVersionRefusedUntouched()
{
    // One above the supported version, written into the file directly.
    const int newer = Database::currentVersion() + 1;
    // Adds a row first, so the file content can be compared byte for byte later.
    QVERIFY(TestDatabase::exec(m_db, QStringLiteral("INSERT INTO cp (name) VALUES ('x')")));
    QVERIFY(TestDatabase::exec(m_db, QStringLiteral("PRAGMA user_version = %1").arg(newer)));
    const QByteArray before = bytes(m_db);
    // The modification time is saved as well, because a write that restores the same bytes would
    // still change it.
    const QDateTime modified = QFileInfo(m_db).lastModified();

    StoreError error;
    QVERIFY(!Database::open(m_db, &error));
    QCOMPARE(error.kind(), StoreError::Kind::NewerVersion);
    QVERIFY(error.isNewerVersion());
    // The description states both the file's version and the version the program supports, and
    // says the file was left unchanged.
    QCOMPARE(error.description(),
             QStringLiteral("此数据库由更新版本的程序创建（版本 %1），本程序（支持版本 %2）"
                            "无法打开它，请使用更新版本的程序。数据库文件没有被改动。")
                 .arg(newer)
                 .arg(Database::currentVersion()));
    // Not damaged: nothing may offer to replace it.
    QVERIFY(!error.isUnusableFile());
    QVERIFY(!error.isDamaged());
    QString text;
    // The `QString*` way of opening must report the same text as the `StoreError` way.
    QVERIFY(!Database::open(m_db, &text));
    QCOMPARE(text, error.description());

    QCOMPARE(bytes(m_db), before);
    QCOMPARE(QFileInfo(m_db).lastModified(), modified);
    QVERIFY(!QFileInfo::exists(m_db + QStringLiteral("-journal")));
}

// Each row names a setup step and the error kind, primary SQLite code and exact description
// expected when opening afterwards.
void TestSchema::openErrors_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");

    QTest::newRow("locked") << "locked" << int(StoreError::Kind::Locked) << SQLITE_BUSY
                            << "数据库文件正被其他程序使用（database is locked）";
    QTest::newRow("not a database")
        << "garbage" << int(StoreError::Kind::NotADatabase) << SQLITE_NOTADB
        << "该文件不是有效的数据库文件（file is not a database）";
    QTest::newRow("damaged") << "damaged" << int(StoreError::Kind::Damaged) << SQLITE_CORRUPT
                             << "数据库文件已损坏（database disk image is malformed）";
    QTest::newRow("read-only") << "readonly" << int(StoreError::Kind::ReadOnly) << SQLITE_READONLY
                               << "数据库文件是只读的，无法写入数据（attempt to write a readonly "
                                  "database）";
    QTest::newRow("no access") << "noaccess" << int(StoreError::Kind::PermissionDenied)
                               << SQLITE_CANTOPEN
                               << "没有访问数据库文件的权限（unable to open database file）";
    QTest::newRow("missing table")
        << "notable" << int(StoreError::Kind::MissingTable) << SQLITE_ERROR
        << "数据库文件缺少必需的数据表（no such table: cp）";
    QTest::newRow("missing file") << "missing" << int(StoreError::Kind::CannotOpen)
                                  << SQLITE_CANTOPEN
                                  << "找不到数据库文件（unable to open database file）";
}

void TestSchema::openErrors()
{
    QFETCH(QString, setup);
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QString, description);

    sqlite3* other = nullptr;
    // A second raw connection holds an exclusive transaction, so the program's open meets a busy
    // database.
    if (setup == QLatin1String("locked")) {
        QCOMPARE(sqlite3_open(QFile::encodeName(m_db).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else if (setup == QLatin1String("garbage")) {
        QFile f(m_db);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 4096 bytes with no SQLite header make the file unrecognisable as a database.
        f.write(QByteArray(4096, 'z'));
    } else if (setup == QLatin1String("damaged")) {
        // The page header of the first page, where the table list starts.
        QFile f(m_db);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Offset 100 is just past SQLite's 100-byte file header, at the b-tree header of page 1.
        // Overwriting it with 0xff bytes makes the schema table unreadable while the header stays
        // valid.
        QVERIFY(f.seek(100));
        f.write(QByteArray(4, '\xff'));
    } else if (setup == QLatin1String("notable")) {
        QVERIFY(TestDatabase::exec(m_db, QStringLiteral("DROP TABLE cp")));
    } else if (setup == QLatin1String("missing")) {
        QVERIFY(QFile::remove(m_db));
    }
    // Read here, before permissions are taken away, so the final comparison can read the same
    // file.
    const QByteArray before = bytes(m_db);
    if (setup == QLatin1String("readonly") || setup == QLatin1String("noaccess")) {
        const QFile::Permissions read = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const QFile::Permissions enter = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        // The directory allows only its owner (root) to write, so the ordinary user cannot create
        // a journal beside the file. "readonly" leaves the file readable by all; "noaccess"
        // removes every permission.
        QFile::setPermissions(m_dir->path(), read | enter | QFile::WriteOwner);
        QFile::setPermissions(m_db,
                              setup == QLatin1String("readonly") ? read : QFile::Permissions());
    }

    StoreError error;
    if (setup == QLatin1String("readonly") || setup == QLatin1String("noaccess")) {
        // Root would ignore these permissions, so the open runs as an ordinary user, and the
        // guard's scope ends right after it.
        AsOrdinaryUser user;
        QVERIFY(!Database::open(m_db, &error));
    } else {
        QVERIFY(!Database::open(m_db, &error));
    }
    // Releases the lock held for the "locked" case before the checks, so a failing comparison does
    // not leave the file locked.
    if (other) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    QCOMPARE(error.description(), description);
    QCOMPARE(int(error.kind()), kind);
    QCOMPARE(error.code(), code);
    QCOMPARE(error.description(), description);
    QVERIFY(error.isError());
    QCOMPARE(error.isLocked(), setup == QLatin1String("locked"));
    QCOMPARE(error.isDamaged(), setup == QLatin1String("damaged"));
    // A locked file is in use, not unusable: it must never lead to a restore.
    QCOMPARE(error.isUnusableFile(),
             setup == QLatin1String("garbage") || setup == QLatin1String("damaged") ||
                 setup == QLatin1String("notable") || setup == QLatin1String("missing"));
    // Opening never creates or changes a file.
    QCOMPARE(QFileInfo::exists(m_db), setup != QLatin1String("missing"));
    // Gives the owner back read and write access, so `bytes` can read the file for the
    // unchanged-content check.
    QFile::setPermissions(m_db, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(bytes(m_db), before);
}

// Each row feeds a raw SQLite code, text and system errno to `StoreError::fromCode`. The system
// errno decides between kinds that share one code.
void TestSchema::descriptions_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("systemErrno");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("description");

    QTest::newRow("none") << SQLITE_OK << "" << 0 << int(StoreError::Kind::None) << "";
    QTest::newRow("disk full") << SQLITE_FULL << "database or disk is full" << 0
                               << int(StoreError::Kind::DiskFull)
                               << "磁盘空间已满，无法写入数据（database or disk is full）";
    // An I/O error with ENOSPC counts as a full disk, while the same code with EIO (next row)
    // stays Other.
    QTest::newRow("full disk met as I/O error")
        << SQLITE_IOERR << "disk I/O error" << ENOSPC << int(StoreError::Kind::DiskFull)
        << "磁盘空间已满，无法写入数据（disk I/O error）";
    QTest::newRow("I/O error") << SQLITE_IOERR << "disk I/O error" << EIO
                               << int(StoreError::Kind::Other)
                               << "读写数据库文件时出现错误（disk I/O error）";
    QTest::newRow("busy") << SQLITE_BUSY << "database is locked" << 0
                          << int(StoreError::Kind::Locked)
                          << "数据库文件正被其他程序使用（database is locked）";
    QTest::newRow("table locked") << SQLITE_LOCKED << "database table is locked" << 0
                                  << int(StoreError::Kind::Locked)
                                  << "数据库文件正被其他程序使用（database table is locked）";
    QTest::newRow("permission") << SQLITE_PERM << "access permission denied" << 0
                                << int(StoreError::Kind::PermissionDenied)
                                << "没有访问数据库文件的权限（access permission denied）";
    // An extended code keeps its kind, and `code()` reports only the low byte: `(SQLITE_BUSY |
    // 256) & 0xff` is `SQLITE_BUSY`.
    QTest::newRow("extended code")
        << (SQLITE_BUSY | (1 << 8)) << "database is locked" << 0 << int(StoreError::Kind::Locked)
        << "数据库文件正被其他程序使用（database is locked）";
    QTest::newRow("interrupted") << SQLITE_INTERRUPT << "interrupted" << 0
                                 << int(StoreError::Kind::Interrupted)
                                 << "数据库操作已被中止（interrupted）";
}

void TestSchema::descriptions()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, systemErrno);
    QFETCH(int, kind);
    QFETCH(QString, description);
    const StoreError e = StoreError::fromCode(code, text, systemErrno);
    QCOMPARE(int(e.kind()), kind);
    // Every row is checked against the primary code, including the extended-code row.
    QCOMPARE(e.code(), code & 0xff);
    QCOMPARE(e.description(), description);
    // Checks the fixed description of the error used for a row that no longer exists; it is the
    // same for every data row.
    QCOMPARE(StoreError::rowDeleted().description(),
             QStringLiteral("该记录已不存在，可能已被删除"));
}

// Each row names a kind of non-regular file to put at the database path and the phrase its
// description must end with.
void TestSchema::onlyARegularFileIsOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what");
    QTest::newRow("folder") << "folder"
                            << "一个文件夹";
    QTest::newRow("FIFO") << "fifo"
                          << "一个命名管道（FIFO）";
    QTest::newRow("socket") << "socket"
                            << "一个套接字";
    QTest::newRow("device") << "device"
                            << "一个字符设备";
}

void TestSchema::onlyARegularFileIsOpened()
{
    QFETCH(QString, kind);
    QFETCH(QString, what);
    // Removes the built collection so that something other than a regular file can take its path.
    QVERIFY(QFile::remove(m_db));
    const QByteArray path = QFile::encodeName(m_db);
    int listening = -1;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(m_db));
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
    } else if (kind == QLatin1String("socket")) {
        listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must fit in `sun_path` with room for the terminating zero, which the
        // zero-initialised `address` provides.
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // Binding creates the socket file at the database path. The descriptor is kept open until
        // after both open calls.
        QVERIFY(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    } else {
        // A symbolic link to /dev/zero, so the path resolves to a character device.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_db));
    }
    const QString said = QStringLiteral("数据库路径指向的不是普通文件，而是") + what;
    // Times both open calls. Opening a FIFO for reading could block waiting for a writer; the 5000
    // ms limit catches that.
    QElapsedTimer timer;
    timer.start();
    // Both ways of opening; neither waits for a writer at the other end of a FIFO.
    StoreError error;
    QVERIFY(!Database::open(m_db, &error));
    QCOMPARE(error.kind(), StoreError::Kind::NotRegularFile);
    QCOMPARE(error.description(), said);
    // Refusing a non-regular file is not a case for restoring or replacing it.
    QVERIFY(!error.isUnusableFile());
    // Resets the error so the read-only open's description is checked on its own result.
    error = StoreError();
    QVERIFY(!Database::openReadOnly(m_db, &error));
    QCOMPARE(error.description(), said);
    QVERIFY(timer.elapsed() < 5000);
    if (listening >= 0)
        ::close(listening);
    // Left as it was.
    const QFileInfo after(m_db);
    // The folder is still a folder. In every case, no journal appeared beside the path.
    QCOMPARE(after.isDir(), kind == QLatin1String("folder"));
    QVERIFY(!QFileInfo::exists(m_db + QStringLiteral("-journal")));
}

void TestSchema::interruptedWriteIsRolledBackForReading()
{
    // A crash in the middle of a write: the file with some pages already
    // changed and the journal that holds them as they were.
    QVERIFY(TestDatabase::exec(
        m_db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                             "i < 400) INSERT INTO cp (name, xx) SELECT '藏品' || i, "
                             "printf('%.*c', 500, 'x') FROM n")));
    // The names and row count as committed, which the recovered file must show again.
    const QStringList before = {
        TestDatabase::scalar(m_db, QStringLiteral("SELECT group_concat(name) FROM cp")).toString(),
        TestDatabase::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM cp")).toString()};
    const QString crashed = m_dir->filePath(QStringLiteral("crashed.dat"));
    const QByteArray original = bytes(m_db);
    {
        sqlite3* writer = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_db).constData(), &writer), SQLITE_OK);
        // A small cache spills changed pages into the file before the commit.
        QCOMPARE(sqlite3_exec(writer,
                              "PRAGMA journal_mode=DELETE; PRAGMA cache_size=5; BEGIN; "
                              "UPDATE cp SET name = name || '改', xx = hex(randomblob(400));",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Copies the file and its journal while the transaction is still open, giving a pair that
        // looks like a crash in mid-write.
        QVERIFY(QFile::copy(m_db, crashed));
        QVERIFY(
            QFile::copy(m_db + QStringLiteral("-journal"), crashed + QStringLiteral("-journal")));
        // Rolls back and closes the live connection, so `m_db` itself returns to its committed
        // state.
        sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
    }
    const QByteArray crashedBytes = bytes(crashed);
    QVERIFY(crashedBytes != original); // changed pages reached the file
    const QByteArray journal = bytes(crashed + QStringLiteral("-journal"));
    // More than 4096 bytes of journal means it holds original page images to roll back.
    QVERIFY(journal.size() > 4096);

    // Where the file cannot be written, the reader says what it needs.
    // (The ordinary user keeps root's group, so the group may read as well.)
    const QFile::Permissions read = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions enter = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QFile::setPermissions(m_dir->path(), read | enter | QFile::WriteOwner);
    // Both the file and the journal are readable only, and the directory does not let the ordinary
    // user write. The journal cannot be rolled back, which the reader must report as an unfinished
    // write.
    QFile::setPermissions(crashed, read);
    QFile::setPermissions(crashed + QStringLiteral("-journal"), read);
    StoreError error;
    {
        AsOrdinaryUser user;
        QVERIFY(!Database::openReadOnly(crashed, &error));
    }
    QCOMPARE(error.kind(), StoreError::Kind::UnfinishedWrite);
    QCOMPARE(error.description(),
             QStringLiteral("数据库文件上次写入时被中断，需要用本程序以可写入的方式打开一次才能完成"
                            "恢复（attempt to write a readonly database）"));
    // The failed read-only open left the crashed file's bytes unchanged.
    QCOMPARE(bytes(crashed), crashedBytes);

    // A file that can be written is put back as it was before that write,
    // as any opening would, and read.
    QFile::setPermissions(crashed, QFile::ReadOwner | QFile::WriteOwner);
    std::unique_ptr<Database> db = Database::openReadOnly(crashed, &error);
    QVERIFY2(db, qPrintable(error.description()));
    {
        Statement names(*db, QStringLiteral("SELECT group_concat(name), COUNT(*) FROM cp"));
        QVERIFY(names.next());
        // The rows read back match the committed state captured before the interrupted update.
        QCOMPARE((QStringList{names.text(0), names.text(1)}), before);
    }
    // The journal was deleted after rollback, before the connection closes.
    QVERIFY(!QFileInfo::exists(crashed + QStringLiteral("-journal")));
    db.reset();
    // The restored file passes SQLite's quick integrity check.
    QCOMPARE(TestDatabase::scalar(crashed, QStringLiteral("PRAGMA quick_check")).toString(),
             QStringLiteral("ok"));
}

XIULAN_TEST_MAIN(TestSchema)
#include "tst_schema.moc"
