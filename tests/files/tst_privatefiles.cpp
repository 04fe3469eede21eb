/*
 * Checks PrivateFiles against real files in a temporary folder, reading permission bits back with
 * lstat so that a symbolic link is measured itself rather than through its target. tighten is
 * expected to drop the group and other bits of regular files and folders, keep the owner bits, and
 * leave links, fifos and missing paths as they are. createEmpty and makeFolder are expected to
 * make owner-only entries without replacing what exists. tightenCollection is expected to reach
 * the database, its -wal, -shm and .bak siblings and its .pics folder, but no other file beside
 * them.
 */
#include "TestMain.h"

#include "files/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the twelve low mode bits (permissions plus setuid, setgid and sticky) of the path
// itself, or -1 when lstat fails, as it does for a missing path.
int modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The && chain stops at the first failure, so chmod runs only after a full write; close comes
// first through the comma operator. Setting the mode with chmod rather than at creation keeps the
// umask from changing it.
bool makeFile(const QString& path, int mode, const QByteArray& bytes = "data")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() &&
           (f.close(), ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
}

} // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tightensWhatIsOurs_data();
    void tightensWhatIsOurs();
    void leavesLinksAndOtherKinds();
    void emptyFileIsPrivateAndNeverReplaces();
    void theWholeCollection();
};

// Each expected mode is the starting mode with group and other bits cleared, e.g. 0755 gives 0700
// and 0644 gives 0600, while 0400 stays 0400 because no owner bit is added.
void TestPrivateFiles::tightensWhatIsOurs_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("file 0644") << false << 0644 << 0600;
    QTest::newRow("file 0666") << false << 0666 << 0600;
    QTest::newRow("file 0400 stays") << false << 0400 << 0400;
    QTest::newRow("file 0755") << false << 0755 << 0700;
    QTest::newRow("folder 0755") << true << 0755 << 0700;
    QTest::newRow("folder 0700 stays") << true << 0700 << 0700;
}

void TestPrivateFiles::tightensWhatIsOurs()
{
    QFETCH(bool, folder);
    QFETCH(int, before);
    QFETCH(int, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x"));
    if (folder) {
        QVERIFY(QDir().mkdir(path));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(before)) == 0);
    } else {
        QVERIFY(makeFile(path, before));
    }
    PrivateFiles::tighten(path);
    QCOMPARE(modeOf(path), after);
    if (!folder) {
        // Only the mode changed: the content stays.
        ::chmod(QFile::encodeName(path).constData(), 0600);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("data"));
    }
}

void TestPrivateFiles::leavesLinksAndOtherKinds()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("shared.dat"));
    QVERIFY(makeFile(target, 0644));
    const QString link = dir.filePath(QStringLiteral("link.dat"));
    // modeOf uses lstat, so the target is checked directly; tighten on the link must not follow it
    // to the shared file.
    QVERIFY(QFile::link(target, link));
    PrivateFiles::tighten(link);
    QCOMPARE(modeOf(target), 0644);
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // A fifo is neither a regular file nor a folder, so it keeps the 0644 it was made with.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
    PrivateFiles::tighten(fifo);
    QCOMPARE(modeOf(fifo), 0644);
    PrivateFiles::tighten(dir.filePath(QStringLiteral("missing"))); // no harm
}

void TestPrivateFiles::emptyFileIsPrivateAndNeverReplaces()
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("settings.ini"));
    // The path does not exist yet; the new file must come out 0600 whatever the umask.
    PrivateFiles::createEmpty(fresh);
    QCOMPARE(modeOf(fresh), 0600);
    const QString existing = dir.filePath(QStringLiteral("old.ini"));
    QVERIFY(makeFile(existing, 0644, "[SetLog]\n"));
    PrivateFiles::createEmpty(existing);
    QFile f(existing);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[SetLog]\n"));
    // Neither a nor a/b exists, so makeFolder has to create both; only the deepest folder's mode
    // is checked.
    const QString made = dir.filePath(QStringLiteral("a/b"));
    QVERIFY(PrivateFiles::makeFolder(made));
    QCOMPARE(modeOf(made), 0700);
}

void TestPrivateFiles::theWholeCollection()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("db.dat"));
    for (const char* suffix : {"", "-wal", "-shm", ".bak"})
        QVERIFY(makeFile(db + QLatin1String(suffix), 0644));
    QVERIFY(QDir().mkdir(db + QStringLiteral(".pics")));
    const QString other = dir.filePath(QStringLiteral("export.csv"));
    QVERIFY(makeFile(other, 0644));
    PrivateFiles::tightenCollection(db);
    for (const char* suffix : {"", "-wal", "-shm", ".bak"})
        QCOMPARE(modeOf(db + QLatin1String(suffix)), 0600);
    // Only the group and other bits are checked, since the owner bits come from mkdir under the
    // umask.
    QCOMPARE(modeOf(db + QStringLiteral(".pics")) & 077, 0);
    QCOMPARE(modeOf(other), 0644); // what the user exported stays theirs to share
}

XIULAN_TEST_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
