/*
 * Checks that DatabaseCopy makes a sound copy of an SQLite database and puts it at a target path
 * only when the copy passes its checks. Each test starts from init, which makes a fresh temporary
 * folder holding a database filled with 300 rows and names a target beside it with ".bak"
 * appended. The helpers read and write whole files, read a file's permission bits, and run
 * quick_check or a row count on a copy through TestDatabase. Some tests call the static copy;
 * others call make and then replaceTarget or placeWithoutReplacing. Each test then checks the
 * target's bytes, mode or rows, and that no "*.part*" file is left beside it.
 */
#include "PermissionsEnforced.h"
#include "SmallDisk.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include "store/copies/DatabaseCopy.h"
#include "store/database/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate drops any tail of a longer old file; the result is true only if the open succeeded and
// every byte was written.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Keeps only the permission and special bits, so a regular file with mode 0100600 gives 0600; a
// failed stat gives 0.
unsigned modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777)
                                                                 : 0u;
}

// Compared with "ok", the single row quick_check returns when it finds no problem.
QString quickCheck(const QString& path)
{
    return TestDatabase::scalar(path, QStringLiteral("PRAGMA quick_check")).toString();
}

// Counts every row, whatever its other columns hold, so it measures exactly what a copy carries.
int items(const QString& path)
{
    return TestDatabase::scalar(path, QStringLiteral("SELECT COUNT(*) FROM cp")).toInt();
}

// The recursive CTE counts i from 1 to count and inserts one row per i, with xx set to 'x'
// repeated 300 + i % 200 times; i = 250 gives 350 characters. About 120 KB of text makes the file
// much longer than the 8192 bytes that the "pages" damage leaves intact.
bool fill(const QString& path, int count)
{
    return TestDatabase::exec(
        path,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < ?) INSERT INTO cp (name, xx) SELECT '藏品' || i, "
                       "printf('%.*c', 300 + i % 200, 'x') FROM n"),
        {count});
}

} // namespace

// QtTest runs the slots in declaration order, calls init before each, and feeds each _data slot's
// rows to the slot of the same name.
class TestDatabaseCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void copyReplacesTarget();
    void unsoundSourceKeepsTarget_data();
    void unsoundSourceKeepsTarget();
    void permissionsOfTheReplacedFile();
    void leftoversOfAnEarlierCopyAreIgnored();
    void walDatabaseCopyHoldsEveryCommittedRow();
    void unwritableFolderKeepsTarget();
    void checkedCopyWaitsForReplace();
    void failuresAreToldInChinese_data();
    void failuresAreToldInChinese();
    void copyOfTheOpenCollectionNeverReplaces();

private:
    // Replaced in every init; the QTemporaryDir left behind is destroyed then, and it removes its
    // folder and everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db;
    // The copy target; the full-disk row of failuresAreToldInChinese moves it onto a small file
    // system.
    QString m_bak;
};

void TestDatabaseCopy::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = m_dir->filePath(QStringLiteral("db.dat"));
    m_bak = m_db + QStringLiteral(".bak");
    QVERIFY(TestDatabase::create(m_db));
    QVERIFY(fill(m_db, 300));
}

void TestDatabaseCopy::copyReplacesTarget()
{
    // The old target holds bytes that are not a database, so the later checks can only pass if the
    // copy replaced it completely.
    QVERIFY(writeBytes(m_bak, "an older backup"));
    QString error;
    QVERIFY2(DatabaseCopy::copy(m_db, m_bak, &error), qPrintable(error));
    QCOMPARE(items(m_bak), 300);
    QCOMPARE(quickCheck(m_bak), QStringLiteral("ok"));
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files);
    // Only these two files may remain, so the copy's temporary file must be gone after success.
    QCOMPARE(left, (QStringList{"db.dat", "db.dat.bak"}));
}

void TestDatabaseCopy::unsoundSourceKeepsTarget_data()
{
    // Each row names one way of spoiling the source; the slot applies it only after a first good
    // copy.
    QTest::addColumn<QString>("damage");
    QTest::newRow("pages overwritten") << "pages";
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("database without the tables") << "tables";
    QTest::newRow("missing") << "missing";
}

void TestDatabaseCopy::unsoundSourceKeepsTarget()
{
    QFETCH(QString, damage);
    QString error;
    // This first copy supplies the bytes that the failing copy further down must leave unchanged.
    QVERIFY(DatabaseCopy::copy(m_db, m_bak, &error));
    const QByteArray good = fileBytes(m_bak);

    QByteArray bytes = fileBytes(m_db);
    if (damage == QLatin1String("pages")) {
        // Still opens, but the tree pages are gone: only the check finds it.
        for (qsizetype i = 8192; i < bytes.size(); ++i)
            bytes[i] = char(0x5a);
        QVERIFY(writeBytes(m_db, bytes));
    } else if (damage == QLatin1String("garbage")) {
        // 5000 bytes of 'g' carry no SQLite header at all.
        QVERIFY(writeBytes(m_db, QByteArray(5000, 'g')));
    } else if (damage == QLatin1String("empty")) {
        QVERIFY(writeBytes(m_db, QByteArray()));
    } else if (damage == QLatin1String("tables")) {
        // The file stays a readable SQLite database; only the dropped table makes the copy refuse
        // it.
        QVERIFY(TestDatabase::exec(m_db, QStringLiteral("DROP TABLE cp")));
    } else {
        QVERIFY(QFile::remove(m_db));
    }
    error.clear();
    // A refused copy must return false, give a message, keep the old target byte for byte and
    // remove every temporary file it made.
    QVERIFY(!DatabaseCopy::copy(m_db, m_bak, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(fileBytes(m_bak), good);
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.part*")}, QDir::Files),
             QStringList());
}

void TestDatabaseCopy::permissionsOfTheReplacedFile()
{
    // A new copy takes the permissions of the database ...
    QVERIFY(QFile::setPermissions(m_db, QFile::ReadOwner | QFile::WriteOwner));
    QString error;
    QVERIFY2(DatabaseCopy::copy(m_db, m_bak, &error), qPrintable(error));
    // 0600 is ReadOwner plus WriteOwner, the mode set on the database above.
    QCOMPARE(modeOf(m_bak), 0600u);
    // ... and a replaced file keeps its own.
    QVERIFY(::chmod(QFile::encodeName(m_bak).constData(), 0640) == 0);
    QVERIFY2(DatabaseCopy::copy(m_db, m_bak, &error), qPrintable(error));
    QCOMPARE(modeOf(m_bak), 0640u);
    QCOMPARE(items(m_bak), 300);
    // A backup kept read-only stays so, and is still refreshed.
    QVERIFY(TestDatabase::exec(m_db, QStringLiteral("DELETE FROM cp WHERE id > 100")));
    // 0444 leaves the owner no write bit, so the refresh inside the scope below cannot just write
    // into the target.
    QVERIFY(::chmod(QFile::encodeName(m_bak).constData(), 0444) == 0);
    {
        // The copy runs only while the PermissionsEnforced object lives, and its active() must be
        // true for the test to go on.
        PermissionsEnforced enforced;
        QVERIFY(enforced.active());
        QVERIFY2(DatabaseCopy::copy(m_db, m_bak, &error), qPrintable(error));
    }
    QCOMPARE(modeOf(m_bak), 0444u);
    // Only ids 1 to 100 remain after the DELETE above, so 100 rows show that the read-only backup
    // was refreshed.
    QCOMPARE(items(m_bak), 100);
}

void TestDatabaseCopy::leftoversOfAnEarlierCopyAreIgnored()
{
    // A copy cut short leaves its temporary file and a journal beside it; the
    // journal must not be played into the next copy.
    // Earlier versions used one fixed temporary name.
    QVERIFY(writeBytes(m_bak + QStringLiteral(".part"), QByteArray(3000, 'p')));
    QVERIFY(writeBytes(m_bak + QStringLiteral(".part-journal"), QByteArray(3000, 'j')));
    // A leftover under a second kind of name, with its own one-byte journal, beside the plain
    // ".part" pair.
    QVERIFY(writeBytes(m_bak + QStringLiteral(".xiulan-a1b2c3.part"), QByteArray(3000, 'p')));
    QVERIFY(writeBytes(m_bak + QStringLiteral(".xiulan-a1b2c3.part-journal"), "j"));
    QString error;
    QVERIFY2(DatabaseCopy::copy(m_db, m_bak, &error), qPrintable(error));
    QCOMPARE(items(m_bak), 300);
    QCOMPARE(quickCheck(m_bak), QStringLiteral("ok"));
    // All four leftovers are gone afterwards, not merely skipped.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), (QStringList{"db.dat", "db.dat.bak"}));
}

void TestDatabaseCopy::walDatabaseCopyHoldsEveryCommittedRow()
{
    sqlite3* writer = nullptr;
    // A separate connection that stays open for the whole copy, so its log is still live.
    QCOMPARE(sqlite3_open(QFile::encodeName(m_db).constData(), &writer), SQLITE_OK);
    // With automatic checkpoints off, nothing the writer commits is moved from the -wal file into
    // the main file.
    QCOMPARE(sqlite3_exec(writer, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
    // Five committed items live only in the -wal file while the writer runs.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(sqlite3_exec(writer, "INSERT INTO cp (name) VALUES ('只在日志中')", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
    QVERIFY(QFileInfo(m_db + QStringLiteral("-wal")).size() > 0);
    QString error;
    // The writer is closed before any assertion, because a failing QVERIFY2 returns at once and
    // would leave the connection open.
    const bool ok = DatabaseCopy::copy(m_db, m_bak, &error);
    sqlite3_close(writer);
    QVERIFY2(ok, qPrintable(error));
    // 300 filled rows plus the 5 held only in the log: copying the main file's bytes alone would
    // give 300.
    QCOMPARE(items(m_bak), 305);
    QCOMPARE(quickCheck(m_bak), QStringLiteral("ok"));
}

void TestDatabaseCopy::unwritableFolderKeepsTarget()
{
    QString error;
    QVERIFY(DatabaseCopy::copy(m_db, m_bak, &error));
    const QByteArray good = fileBytes(m_bak);
    // Leaves 10 rows, so a copy that got through would differ from good.
    QVERIFY(TestDatabase::exec(m_db, QStringLiteral("DELETE FROM cp WHERE id > 10")));
    const QFileDevice::Permissions before = QFile::permissions(m_dir->path());
    // With only read and search bits, the owner can list and enter the folder but cannot create or
    // rename files in it.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    bool copied = false;
    {
        PermissionsEnforced enforced;
        if (enforced.active())
            copied = DatabaseCopy::copy(m_db, m_bak, &error);
    }
    // Restored before any check: a failing QVERIFY returns at once, and QTemporaryDir could not
    // delete files in a folder it cannot write.
    QFile::setPermissions(m_dir->path(), before);
    QVERIFY(!copied);
    QVERIFY(!error.isEmpty());
    QCOMPARE(fileBytes(m_bak), good);
}

void TestDatabaseCopy::checkedCopyWaitsForReplace()
{
    // The restore makes its copy before it moves the damaged file aside.
    QVERIFY(writeBytes(m_bak, "damaged"));
    DatabaseCopy copy(m_db, m_bak);
    QString error;
    // make writes only the temporary copy; the target still holds "damaged" until replaceTarget
    // runs.
    QVERIFY2(copy.make(&error), qPrintable(error));
    QCOMPARE(fileBytes(m_bak), QByteArray("damaged"));
    QVERIFY(QFileInfo::exists(copy.temporaryPath()));
    QVERIFY2(copy.replaceTarget(&error), qPrintable(error));
    QCOMPARE(items(m_bak), 300);
    // replaceTarget puts the temporary file in the target's place, so it no longer exists under
    // its own name.
    QVERIFY(!QFileInfo::exists(copy.temporaryPath()));

    // An abandoned copy leaves nothing behind.
    {
        // Destroyed after make with no replaceTarget; the "*.part*" check below needs its
        // temporary file removed.
        DatabaseCopy abandoned(m_db, m_bak);
        QVERIFY(abandoned.make(&error));
    }
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.part*")}, QDir::Files),
             QStringList());
}

void TestDatabaseCopy::failuresAreToldInChinese_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("said");
    // Each message is compared exactly; "@bak" and "@db" stand for the target and source paths and
    // are replaced before the comparison.
    QTest::newRow("full disk") << "full"
                               << "磁盘空间已满，无法写入数据（database or disk is full）";
    QTest::newRow("held by another program") << "locked"
                                             << "数据库文件正被其他程序使用（database is locked）";
    QTest::newRow("folder not writable") << "folder"
                                         << "无法创建文件“@bak”：没有访问权限（Permission denied）";
    QTest::newRow("a FIFO in its place") << "fifo"
                                         << "“@db”不是普通文件，而是一个命名管道（FIFO）";
}

void TestDatabaseCopy::failuresAreToldInChinese()
{
    QFETCH(QString, cause);
    QFETCH(QString, said);
    std::unique_ptr<SmallDisk> disk;
    if (cause == QLatin1String("full")) {
        // 2 << 20 is 2097152 bytes, a 2 MiB file system.
        disk = std::make_unique<SmallDisk>(2 << 20);
        if (!disk->active())
            QSKIP("no small file system can be mounted here (needs root)");
        // Only the target moves onto the small disk; the source stays in the temporary folder.
        m_bak = disk->filePath(QStringLiteral("db.dat.bak"));
    }
    QString error;
    QVERIFY2(DatabaseCopy::copy(m_db, m_bak, &error), qPrintable(error));
    const QByteArray good = fileBytes(m_bak);
    // Makes the source differ from the first copy, so an overwritten target would not match good.
    QVERIFY(TestDatabase::exec(m_db, QStringLiteral("DELETE FROM cp WHERE id > 10")));

    sqlite3* other = nullptr;
    std::unique_ptr<PermissionsEnforced> enforced;
    // Read for every row, so the folder can be reset after the copy whatever the cause was.
    const QFileDevice::Permissions folderPermissions = QFile::permissions(m_dir->path());
    if (cause == QLatin1String("full")) {
        QVERIFY(disk->fill());
    } else if (cause == QLatin1String("locked")) {
        QCOMPARE(sqlite3_open(QFile::encodeName(m_db).constData(), &other), SQLITE_OK);
        // The exclusive transaction on a second connection keeps the copy out of the file, which
        // gives "database is locked".
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else if (cause == QLatin1String("folder")) {
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
        enforced = std::make_unique<PermissionsEnforced>();
        if (!enforced->active()) {
            QFile::setPermissions(m_dir->path(), folderPermissions);
            QSKIP("permissions cannot be enforced here");
        }
    } else {
        QVERIFY(QFile::remove(m_db));
        // The source path now names a FIFO, which the copy must report rather than open.
        QVERIFY(::mkfifo(QFile::encodeName(m_db).constData(), 0600) == 0);
    }
    error.clear();
    const bool copied = DatabaseCopy::copy(m_db, m_bak, &error);
    // Dropping the enforcement and resetting the folder come before the assertions, so an early
    // return cannot leave the folder unwritable.
    enforced.reset();
    QFile::setPermissions(m_dir->path(), folderPermissions);
    if (other) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    QVERIFY(!copied);
    said.replace(QStringLiteral("@bak"), m_bak).replace(QStringLiteral("@db"), m_db);
    QCOMPARE(error, said);
    QCOMPARE(fileBytes(m_bak), good);
    // Looks for leftovers in the target's folder, which for the full-disk row is the small disk.
    QCOMPARE(QDir(QFileInfo(m_bak).path()).entryList({QStringLiteral("*.part*")}, QDir::Files),
             QStringList());
}

void TestDatabaseCopy::copyOfTheOpenCollectionNeverReplaces()
{
    StoreError openError;
    std::unique_ptr<Database> open = Database::open(m_db, &openError);
    QVERIFY2(open, qPrintable(openError.description()));
    const QString target = m_dir->filePath(QStringLiteral("备份1.dat"));
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    {
        // Copies from the open Database rather than from a path, while the connection stays open.
        DatabaseCopy copy(*open, target);
        // Keeps the last done and total values reported, for the check after the scope closes.
        copy.setProgress([&](qint64 done, qint64 total) {
            lastDone = done;
            lastTotal = total;
            return true;
        });
        QString error;
        QVERIFY2(copy.make(&error), qPrintable(error));
        // Taken meanwhile: the copy does not replace it, and goes.
        QVERIFY(writeBytes(target, "came first"));
        // placeWithoutReplacing refuses a target that already exists and must not overwrite its
        // bytes.
        QVERIFY(!copy.placeWithoutReplacing(&error));
        QCOMPARE(error,
                 QStringLiteral("无法把文件放到“%1”：文件已经存在（File exists）").arg(target));
        QCOMPARE(fileBytes(target), QByteArray("came first"));
    }
    QVERIFY(lastTotal > 0);
    // The last report must have done equal to a positive total.
    QCOMPARE(lastDone, lastTotal);
    QVERIFY(QFile::remove(target));
    DatabaseCopy copy(*open, target);
    QString error;
    QVERIFY2(copy.make(&error) && copy.placeWithoutReplacing(&error), qPrintable(error));
    QCOMPARE(items(target), 300);
    // Only the database and the placed copy remain, so the first copy's temporary file went when
    // that copy was destroyed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), (QStringList{"db.dat", "备份1.dat"}));
}

XIULAN_TEST_MAIN(TestDatabaseCopy)
#include "tst_databasecopy.moc"
