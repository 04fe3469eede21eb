#include "PermissionsEnforced.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include "store/DatabaseCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

unsigned modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777)
                                                                 : 0u;
}

QString quickCheck(const QString& path)
{
    return TestDatabase::scalar(path, QStringLiteral("PRAGMA quick_check")).toString();
}

int items(const QString& path)
{
    return TestDatabase::scalar(path, QStringLiteral("SELECT COUNT(*) FROM cp")).toInt();
}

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

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db;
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
    QVERIFY(writeBytes(m_bak, "an older backup"));
    QString error;
    QVERIFY2(DatabaseCopy::copy(m_db, m_bak, &error), qPrintable(error));
    QCOMPARE(items(m_bak), 300);
    QCOMPARE(quickCheck(m_bak), QStringLiteral("ok"));
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files);
    QCOMPARE(left, (QStringList{"db.dat", "db.dat.bak"}));
}

void TestDatabaseCopy::unsoundSourceKeepsTarget_data()
{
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
    QVERIFY(DatabaseCopy::copy(m_db, m_bak, &error));
    const QByteArray good = fileBytes(m_bak);

    QByteArray bytes = fileBytes(m_db);
    if (damage == QLatin1String("pages")) {
        // Still opens, but the tree pages are gone: only the check finds it.
        for (qsizetype i = 8192; i < bytes.size(); ++i)
            bytes[i] = char(0x5a);
        QVERIFY(writeBytes(m_db, bytes));
    } else if (damage == QLatin1String("garbage")) {
        QVERIFY(writeBytes(m_db, QByteArray(5000, 'g')));
    } else if (damage == QLatin1String("empty")) {
        QVERIFY(writeBytes(m_db, QByteArray()));
    } else if (damage == QLatin1String("tables")) {
        QVERIFY(TestDatabase::exec(m_db, QStringLiteral("DROP TABLE cp")));
    } else {
        QVERIFY(QFile::remove(m_db));
    }
    error.clear();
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
    QCOMPARE(modeOf(m_bak), 0600u);
    // ... and a replaced file keeps its own.
    QVERIFY(::chmod(QFile::encodeName(m_bak).constData(), 0640) == 0);
    QVERIFY2(DatabaseCopy::copy(m_db, m_bak, &error), qPrintable(error));
    QCOMPARE(modeOf(m_bak), 0640u);
    QCOMPARE(items(m_bak), 300);
    // A backup kept read-only stays so, and is still refreshed.
    QVERIFY(TestDatabase::exec(m_db, QStringLiteral("DELETE FROM cp WHERE id > 100")));
    QVERIFY(::chmod(QFile::encodeName(m_bak).constData(), 0444) == 0);
    {
        PermissionsEnforced enforced;
        QVERIFY(enforced.active());
        QVERIFY2(DatabaseCopy::copy(m_db, m_bak, &error), qPrintable(error));
    }
    QCOMPARE(modeOf(m_bak), 0444u);
    QCOMPARE(items(m_bak), 100);
}

void TestDatabaseCopy::leftoversOfAnEarlierCopyAreIgnored()
{
    // A copy cut short leaves its temporary file and a journal beside it; the
    // journal must not be played into the next copy.
    QVERIFY(writeBytes(m_bak + QStringLiteral(".part"), QByteArray(3000, 'p')));
    QVERIFY(writeBytes(m_bak + QStringLiteral(".part-journal"), QByteArray(3000, 'j')));
    QString error;
    QVERIFY2(DatabaseCopy::copy(m_db, m_bak, &error), qPrintable(error));
    QCOMPARE(items(m_bak), 300);
    QCOMPARE(quickCheck(m_bak), QStringLiteral("ok"));
    QVERIFY(!QFileInfo::exists(m_bak + QStringLiteral(".part-journal")));
}

void TestDatabaseCopy::walDatabaseCopyHoldsEveryCommittedRow()
{
    sqlite3* writer = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(m_db).constData(), &writer), SQLITE_OK);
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
    const bool ok = DatabaseCopy::copy(m_db, m_bak, &error);
    sqlite3_close(writer);
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(items(m_bak), 305);
    QCOMPARE(quickCheck(m_bak), QStringLiteral("ok"));
}

void TestDatabaseCopy::unwritableFolderKeepsTarget()
{
    QString error;
    QVERIFY(DatabaseCopy::copy(m_db, m_bak, &error));
    const QByteArray good = fileBytes(m_bak);
    QVERIFY(TestDatabase::exec(m_db, QStringLiteral("DELETE FROM cp WHERE id > 10")));
    const QFileDevice::Permissions before = QFile::permissions(m_dir->path());
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    bool copied = false;
    {
        PermissionsEnforced enforced;
        if (enforced.active())
            copied = DatabaseCopy::copy(m_db, m_bak, &error);
    }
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
    QVERIFY2(copy.make(&error), qPrintable(error));
    QCOMPARE(fileBytes(m_bak), QByteArray("damaged"));
    QVERIFY(QFileInfo::exists(copy.temporaryPath()));
    QVERIFY2(copy.replaceTarget(&error), qPrintable(error));
    QCOMPARE(items(m_bak), 300);
    QVERIFY(!QFileInfo::exists(copy.temporaryPath()));

    // An abandoned copy leaves nothing behind.
    {
        DatabaseCopy abandoned(m_db, m_bak);
        QVERIFY(abandoned.make(&error));
    }
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.part*")}, QDir::Files),
             QStringList());
}

XIULAN_TEST_MAIN(TestDatabaseCopy)
#include "tst_databasecopy.moc"
