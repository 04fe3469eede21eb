/*
 * Tests AppPaths: where the program folder, the shared files and the user data end up for a given
 * program folder, how the per-user data folder follows XDG_DATA_HOME and HOME, and how
 * provideCollection copies a starting collection file into place. Each test builds its folders
 * inside a QTemporaryDir. Small helpers write and read whole files, and EnvGuard puts environment
 * variables back after a test changes them. The provide tests check that an existing target is
 * kept even when it is empty or damaged, that a missing or empty source makes nothing, and that a
 * dangling link at the target stays as it is.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folders first, so a test can name a file deep in a fresh temporary tree.
    // The mkpath result is not checked; a failure shows up as the open failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // True only when the file opened and every byte was written. Truncate makes a rewrite of an
    // existing file drop its old contents.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, so a comparison with expected bytes fails
    // instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Saves an environment variable's value on construction and restores it on destruction. A test
// that changes XDG_DATA_HOME or HOME therefore leaves the process environment as it found it, even
// when it stops early at a failed QCOMPARE.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : m_name(name), m_old(qgetenv(name)) {}
    ~EnvGuard()
    {
        // qgetenv gives a null array for an unset variable, so a variable that was unset is unset
        // again rather than set to an empty value.
        if (m_old.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_old);
    }

private:
    // Only the pointer is kept; the tests pass string literals, which outlive the guard.
    const char* m_name;
    QByteArray m_old;
};

} // namespace

class TestAppPaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void locate_data();
    void locate();
    void userDataFolderFollowsXdg();
    void provideCopiesWhenMissing();
    void provideNeverReplaces_data();
    void provideNeverReplaces();
    void provideMakesNothingFromNothing();
};

// Each row gives three things: whether a shared data folder exists beside the program, whether the
// program folder is writable, and whether data is then expected in the program folder. Only the
// uninstalled, writable row keeps its data beside the program.
void TestAppPaths::locate_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("dataInProgramFolder");

    QTest::newRow("program folder, writable (build/bin)") << false << true << true;
    QTest::newRow("program folder, read-only") << false << false << false;
    QTest::newRow("installed, read-only") << true << false << false;
    // root may write /usr/bin; an installed program still keeps no data there.
    QTest::newRow("installed, writable") << true << true << false;
}

void TestAppPaths::locate()
{
    QFETCH(bool, installed);
    QFETCH(bool, writable);
    QFETCH(bool, dataInProgramFolder);

    QTemporaryDir dir;
    // A fake install tree: bin stands for the program folder, and share is created only in
    // installed rows, which is what the expected installed flag follows.
    const QString bin = dir.path() + QStringLiteral("/usr/bin");
    const QString share = dir.path() + QStringLiteral("/usr/share/xiulan");
    QDir().mkpath(bin);
    if (installed)
        QDir().mkpath(share);
    // The user data folder is passed in rather than computed, so this test does not depend on the
    // real HOME.
    const QString user = dir.path() + QStringLiteral("/home/.local/share/岫澜收藏品管理系统");

    // A trailing slash and a "." do not change the folders found.
    const AppPaths paths = AppPaths::locate(bin + QStringLiteral("/./"), writable, user);
    // The spelling with "/./" must come back as the plain bin path.
    QCOMPARE(paths.programFolder, bin);
    QCOMPARE(paths.installed, installed);
    // When not installed, shared files are looked for in the program folder itself.
    QCOMPARE(paths.sharedFolder, installed ? share : bin);
    QCOMPARE(paths.dataHome, dataInProgramFolder ? bin : user);
    QCOMPARE(paths.defaultDataPath(), paths.dataHome + QStringLiteral("/Data/db.dat"));
    QCOMPARE(paths.helpFile(), (installed ? share : bin) + QStringLiteral("/help/index.html"));
    // With data in the program folder no empty collection is offered and an empty path is
    // expected; otherwise it is db.dat under the shared folder's Data folder.
    QCOMPARE(paths.emptyCollection(),
             dataInProgramFolder ? QString()
                                 : (installed ? share : bin) + QStringLiteral("/Data/db.dat"));
}

void TestAppPaths::userDataFolderFollowsXdg()
{
    EnvGuard xdg("XDG_DATA_HOME");
    EnvGuard home("HOME");
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/xdg")));
    QCOMPARE(AppPaths::userDataFolder(), dir.path() + QStringLiteral("/xdg/岫澜收藏品管理系统"));
    // With XDG_DATA_HOME unset, the folder falls back to .local/share under HOME.
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(dir.path()));
    QCOMPARE(AppPaths::userDataFolder(),
             dir.path() + QStringLiteral("/.local/share/岫澜收藏品管理系统"));
}

void TestAppPaths::provideCopiesWhenMissing()
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/share/Data/db.dat");
    QVERIFY(writeFile(source, "empty collection"));
    // Installed files are read-only; the copy must still be the user's to write.
    QFile::setPermissions(source,
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Neither the data folder nor its Data folder exists yet, so provideCollection has to create
    // both.
    const QString target = dir.path() + QStringLiteral("/data/岫澜收藏品管理系统/Data/db.dat");
    QString error;
    QVERIFY2(AppPaths::provideCollection(source, target, &error), qPrintable(error));
    QCOMPARE(fileBytes(target), QByteArray("empty collection"));
    // The source's read-only permissions must not carry over to the copy.
    QVERIFY(QFile::permissions(target) & QFileDevice::WriteOwner);
    // Private: the file 0600, the data folder and its Data folder 0700.
    const auto mode = [](const QString& path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    QCOMPARE(mode(target), 0600);
    QCOMPARE(mode(QFileInfo(target).absolutePath()), 0700);
    QCOMPARE(mode(dir.path() + QStringLiteral("/data/岫澜收藏品管理系统")), 0700);
    // No temporary copy is left behind.
    QCOMPARE(QDir(QFileInfo(target).absolutePath())
                 .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("db.dat")});
}

void TestAppPaths::provideNeverReplaces_data()
{
    // Each row is something already at the target: a real collection, a zero-length file and
    // unreadable bytes. All of them must be left byte for byte as they were.
    QTest::addColumn<QByteArray>("existing");
    QTest::newRow("a collection") << QByteArray("my collection");
    QTest::newRow("an empty file") << QByteArray();
    QTest::newRow("a damaged file") << QByteArray("\x01\x02garbage");
}

void TestAppPaths::provideNeverReplaces()
{
    QFETCH(QByteArray, existing);
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/share/db.dat");
    QVERIFY(writeFile(source, "empty collection"));
    const QString target = dir.path() + QStringLiteral("/data/Data/db.dat");
    QVERIFY(writeFile(target, existing));
    // Succeeds without copying: an existing file counts as already provided, whatever its
    // contents.
    QVERIFY(AppPaths::provideCollection(source, target));
    QCOMPARE(fileBytes(target), existing);
}

void TestAppPaths::provideMakesNothingFromNothing()
{
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/data/Data/db.dat");
    QString error;
    // A source that does not exist fails, fills in the error text and leaves no target or partial
    // copy behind.
    QVERIFY(
        !AppPaths::provideCollection(dir.path() + QStringLiteral("/missing.dat"), target, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(target));
    // An empty source path fails the same way, here with the error argument left out.
    QVERIFY(!AppPaths::provideCollection(QString(), target));
    QVERIFY(!QFileInfo::exists(target));

    // A link that points nowhere is left alone.
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    // A symbolic link to gone.dat, a file that is never created.
    QVERIFY(QFile::link(dir.path() + QStringLiteral("/gone.dat"), target));
    const QString source = dir.path() + QStringLiteral("/share/db.dat");
    QVERIFY(writeFile(source, "empty collection"));
    // The call must not follow the link and create gone.dat, and must not replace the link with a
    // regular file; it reports failure.
    QVERIFY(!AppPaths::provideCollection(source, target));
    QVERIFY(QFileInfo(target).isSymLink());
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/gone.dat")));
}

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
