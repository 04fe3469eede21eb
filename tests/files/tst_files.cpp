/*
 * Tests the file layer: FileError's Chinese descriptions, TemporaryFile naming and stale cleanup,
 * SafeFile's replace-on-commit, FileCopy with and without replacing, and
 * FileSystem::placeWithoutReplacing. Failures are produced for real, not simulated. The tools are
 * a small mounted file system (SmallDisk), a file size limit (SizeLimit), FIFOs and a device link,
 * a forked child that holds a temporary, and a seccomp filter in a forked child that removes the
 * no-replace rename and can make hard links fail. init() gives every test function a fresh
 * temporary folder.
 */
#include "SmallDisk.h"
#include "TestMain.h"

#include "files/FileCopy.h"
#include "files/FileError.h"
#include "files/FileKind.h"
#include "files/FileSystem.h"
#include "files/SafeFile.h"
#include "files/TemporaryFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads as empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Returns the permission bits, including set-id and sticky, or 0 when stat fails.
unsigned modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777)
                                                                 : 0u;
}

// Lists folders, links, hidden and system entries as well as files, sorted by name, so any
// leftover of any kind shows up.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Creates a named pipe readable only by its owner; it is the "no regular file" case used
// throughout.
bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A file size limit: writes beyond it fail with EFBIG instead of ending the process.
class SizeLimit {
public:
    // Saves the current limit and ignores SIGXFSZ, whose default action would end the process.
    // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise it
    // back.
    explicit SizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit first and the earlier signal handler after it.
    ~SizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    SizeLimit(const SizeLimit&) = delete;
    SizeLimit& operator=(const SizeLimit&) = delete;

private:
    rlimit m_saved{};
    // The handler that was in place before SIG_IGN, put back on destruction.
    void (*m_handler)(int) = nullptr;
};

// From here on this process has no rename that refuses to replace (ENOSYS,
// as on a file system without it), and its hard links fail with linkError
// (0: they work). False where no such filter can be set.
bool withoutNoReplaceRename(int linkError)
{
#if defined(__x86_64__)
    const __u32 arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const __u32 arch = AUDIT_ARCH_AARCH64;
#else
    const __u32 arch = 0;
#endif
    if (arch == 0)
        return false;
#ifdef __NR_link
    const __u32 plainLink = __NR_link;
#else
    const __u32 plainLink = __NR_linkat;
#endif
    // For a nonzero linkError, the errno travels in the data bits of the return value, so for
    // example EMLINK makes link fail with EMLINK.
    const __u32 linkAnswer =
        linkError ? SECCOMP_RET_ERRNO | (__u32(linkError) & SECCOMP_RET_DATA) : SECCOMP_RET_ALLOW;
    const __u32 flagsAt = offsetof(seccomp_data, args) + 4 * sizeof(__u64); // its low half
    // The program runs in this order. A foreign architecture is allowed. renameat2 with flags of
    // zero is allowed, and with any flags it fails with ENOSYS. link and linkat return linkAnswer.
    // Every other call is allowed. The jump offsets count the instructions that are skipped.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 4),
        // A rename without flags stays: it is what the fallback uses.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flagsAt),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, plainLink, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, linkAnswer),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // Without no-new-privileges, an unprivileged process cannot install a filter. Once installed,
    // the filter stays for the rest of the process and its children.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void errorDescriptions_data();
    void errorDescriptions();
    void temporaryNames_data();
    void temporaryNames();
    void removeStaleTakesOnlyOurs();
    void safeFileReplacesWhole();
    void safeFileRefusesWhatIsNoFile_data();
    void safeFileRefusesWhatIsNoFile();
    void safeFileWriteFailureKeepsTarget_data();
    void safeFileWriteFailureKeepsTarget();
    void copyWithoutReplacing();
    void copyReplacingKeepsTargetOnFailure();
    void copyRefusesWhatIsNoFile();
    void copyStopped();
    void placeWhereTheFileSystemLacksTheRename_data();
    void placeWhereTheFileSystemLacksTheRename();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Replacing the pointer deletes the previous test's folder and creates a new one.
void TestFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFiles::errorDescriptions_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("description");
    using Op = FileError::Operation;
    // The operation is carried as an int because the data column holds a plain int, and it is cast
    // back in the test.
    QTest::newRow("full disk") << int(Op::Write) << ENOSPC
                               << "无法写入文件“/a/清单.csv”：磁盘空间不足（No space left on "
                                  "device）";
    QTest::newRow("no permission")
        << int(Op::Create) << EACCES
        << "无法创建文件“/a/清单.csv”：没有访问权限（Permission denied）";
    QTest::newRow("missing folder")
        << int(Op::Create) << ENOENT
        << "无法创建文件“/a/清单.csv”：文件或文件夹不存在（No such file or directory）";
    QTest::newRow("read-only disk") << int(Op::Rename) << EROFS
                                    << "无法把文件放到“/a/清单.csv”：磁盘是只读的（Read-only file "
                                       "system）";
    QTest::newRow("taken") << int(Op::Rename) << EEXIST
                           << "无法把文件放到“/a/清单.csv”：文件已经存在（File exists）";
    QTest::newRow("flush") << int(Op::Sync) << EIO
                           << "无法把文件“/a/清单.csv”写到磁盘上：磁盘读写错误（Input/output "
                              "error）";
}

void TestFiles::errorDescriptions()
{
    QFETCH(int, operation);
    QFETCH(int, errorNumber);
    QFETCH(QString, description);
    const FileError error(FileError::Operation(operation), QStringLiteral("/a/清单.csv"),
                          errorNumber);
    QVERIFY(error.isError());
    QCOMPARE(error.description(), description);
    // reason() is the part after the colon, so every description ends with it.
    QVERIFY(description.endsWith(error.reason()));
    // A default FileError is no error, and its description is empty.
    QVERIFY(!FileError().isError());
    QCOMPARE(FileError().description(), QString());
}

void TestFiles::temporaryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ours");
    // The rows show the pattern: the target name, ".xiulan-", six lowercase letters or digits,
    // ".part", and optionally "-journal" or "-wal". A three-character tag, capitals, ".partial" or
    // another prefix does not match.
    QTest::newRow("ours") << "藏品清单.csv.xiulan-k3j9a2.part" << true;
    QTest::newRow("its journal") << "db.dat.bak.xiulan-000000.part-journal" << true;
    QTest::newRow("its log") << "db.dat.bak.xiulan-zzzzzz.part-wal" << true;
    QTest::newRow("plain .part") << "藏品清单.csv.part" << false;
    QTest::newRow("short tag") << "a.xiulan-abc.part" << false;
    QTest::newRow("capitals") << "a.xiulan-ABCDEF.part" << false;
    QTest::newRow("longer ending") << "a.xiulan-abcdef.partial" << false;
    QTest::newRow("another program") << "a.other-abcdef.part" << false;
}

void TestFiles::temporaryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, ours);
    QCOMPARE(TemporaryFile::isTemporaryName(name), ours);

    // Any target name gives a temporary name that is ours and fits, with
    // a companion suffix, in the 255 bytes a name may have.
    const QString longName = QString(200, QChar(u'藏')) + QStringLiteral(".csv");
    const QString temp = TemporaryFile::temporaryName(longName, QStringLiteral("a1b2c3"));
    QVERIFY(TemporaryFile::isTemporaryName(temp));
    QVERIFY((temp + QStringLiteral("-journal")).toUtf8().size() <= 255);
    QVERIFY(temp.startsWith(QString(10, QChar(u'藏'))));
    // A short name is not shortened: the tag and ending are simply appended.
    QCOMPARE(TemporaryFile::temporaryName(QStringLiteral("x.csv"), QStringLiteral("a1b2c3")),
             QStringLiteral("x.csv.xiulan-a1b2c3.part"));
}

void TestFiles::removeStaleTakesOnlyOurs()
{
    const QString dir = m_dir->path();
    auto at = [&](const QString& name) { return dir + QLatin1Char('/') + name; };
    // Left by runs that were killed: nothing holds them.
    QVERIFY(writeFile(at(QStringLiteral("a.csv.xiulan-aaaaaa.part")), "half"));
    QVERIFY(writeFile(at(QStringLiteral("b.dat.xiulan-bbbbbb.part")), "half"));
    QVERIFY(writeFile(at(QStringLiteral("b.dat.xiulan-bbbbbb.part-journal")), "journal"));
    QVERIFY(writeFile(at(QStringLiteral("c.dat.xiulan-cccccc.part-wal")), "alone"));
    // Being written right now.
    TemporaryFile live;
    FileError error;
    QVERIFY(live.create(at(QStringLiteral("d.csv")), 0644, &error));
    QVERIFY(live.isOpen());
    // The user's own, however alike.
    const QStringList users = {QStringLiteral("e.csv.part"), QStringLiteral("f.xiulan-abc.part"),
                               QStringLiteral("g.xiulan-ABCDEF.part"),
                               QStringLiteral("h.xiulan-abcdef.partial"),
                               QStringLiteral("report.csv")};
    for (const QString& name : users)
        QVERIFY(writeFile(at(name), "mine"));
    // A folder, a symbolic link and a FIFO carry names that look like ours but are no regular
    // files, and they must survive. The link points at report.csv, whose content must stay too.
    QVERIFY(QDir().mkdir(at(QStringLiteral("i.xiulan-iiiiii.part"))));
    QVERIFY(
        QFile::link(at(QStringLiteral("report.csv")), at(QStringLiteral("j.xiulan-jjjjjj.part"))));
    QVERIFY(makeFifo(at(QStringLiteral("k.xiulan-kkkkkk.part"))));

    QElapsedTimer timer;
    timer.start();
    // All four stale files go, yet the count is 3. The live temporary of this process stays.
    QCOMPARE(TemporaryFile::removeStale(dir), 3);
    // A FIFO opened for reading would block, so a quick return shows it was left alone.
    QVERIFY(timer.elapsed() < 5000); // the FIFO did not hold it up

    QStringList expected = users;
    expected << QFileInfo(live.path()).fileName() << QStringLiteral("i.xiulan-iiiiii.part")
             << QStringLiteral("j.xiulan-jjjjjj.part") << QStringLiteral("k.xiulan-kkkkkk.part");
    expected.sort();
    QCOMPARE(entries(dir), expected);
    QCOMPARE(readFile(at(QStringLiteral("report.csv"))), QByteArray("mine"));

    // A writer in another process holds its temporary until it is killed.
    int channel[2];
    QVERIFY(::pipe(channel) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        TemporaryFile held;
        if (held.create(at(QStringLiteral("l.csv")), 0644, nullptr)) {
            const QByteArray name = QFile::encodeName(held.path());
            if (::write(channel[1], name.constData(), size_t(name.size())) < 0)
                ::_exit(1);
        }
        ::close(channel[1]);
        ::pause();
        ::_exit(0);
    }
    ::close(channel[1]);
    char name[4096];
    const ssize_t n = ::read(channel[0], name, sizeof name);
    ::close(channel[0]);
    QVERIFY(n > 0);
    const QString held = QFile::decodeName(QByteArray(name, n));
    // While the child lives, its temporary is not stale; once the child is killed and reaped, the
    // same call removes exactly that one.
    QCOMPARE(TemporaryFile::removeStale(dir), 0);
    QVERIFY(QFileInfo::exists(held));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    QCOMPARE(TemporaryFile::removeStale(dir), 1);
    QVERIFY(!QFileInfo::exists(held));
    // The temporary still open in this process survives both calls.
    QVERIFY(QFileInfo::exists(live.path()));
}

void TestFiles::safeFileReplacesWhole()
{
    const QString target = m_dir->filePath(QStringLiteral("清单.csv"));
    QVERIFY(writeFile(target, "old"));
    // The target's mode is set to 0640, which the replacement must keep.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    {
        SafeFile file(target);
        FileError error;
        QVERIFY2(file.open(&error), qPrintable(error.description()));
        QVERIFY(TemporaryFile::isTemporaryName(QFileInfo(file.temporaryPath()).fileName()));
        // 600 KiB go to the temporary; the target keeps "old" until commit.
        const QByteArray big(600 * 1024, 'n');
        QCOMPARE(file.write(big), qint64(big.size()));
        QCOMPARE(readFile(target), QByteArray("old"));
        QVERIFY2(file.commit(&error), qPrintable(error.description()));
        QCOMPARE(readFile(target), big);
    }
    QCOMPARE(modeOf(target), 0640u);
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("清单.csv")});

    // Dropped or discarded: the target stays as it was, nothing is left.
    const QByteArray before = readFile(target);
    {
        // Destroyed without a commit: the write must not reach the target.
        SafeFile dropped(target);
        QVERIFY(dropped.open(nullptr));
        dropped.write("never");
    }
    {
        SafeFile discarded(target);
        QVERIFY(discarded.open(nullptr));
        discarded.write("never");
        discarded.discard();
        // After discard, commit fails.
        QVERIFY(!discarded.commit(nullptr));
    }
    QCOMPARE(readFile(target), before);
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("清单.csv")});
}

void TestFiles::safeFileRefusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("folder") << "folder"
                            << "不是普通文件，而是一个文件夹";
    QTest::newRow("FIFO") << "fifo"
                          << "不是普通文件，而是一个命名管道（FIFO）";
    QTest::newRow("device") << "device"
                            << "不是普通文件，而是一个字符设备";
}

void TestFiles::safeFileRefusesWhatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    const QString target = m_dir->filePath(QStringLiteral("out.csv"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(target));
    else if (kind == QLatin1String("fifo"))
        QVERIFY(makeFifo(target));
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), target));
    SafeFile file(target);
    FileError error;
    QVERIFY(!file.open(&error));
    QVERIFY(error.isNotRegular());
    QCOMPARE(error.description(), QStringLiteral("“%1”%2").arg(target, said));
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("out.csv")});
}

void TestFiles::safeFileWriteFailureKeepsTarget_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full disk") << "disk"
                               << "磁盘空间不足（No space left on device）";
    QTest::newRow("file size limit") << "size"
                                     << "文件太大（File too large）";
}

void TestFiles::safeFileWriteFailureKeepsTarget()
{
    QFETCH(QString, limit);
    QFETCH(QString, reason);
    std::unique_ptr<SmallDisk> disk;
    QString folder = m_dir->path();
    if (limit == QLatin1String("disk")) {
        // In the disk case, 256 KiB of space cannot hold the 1 MiB written below.
        disk = std::make_unique<SmallDisk>(256 * 1024);
        if (!disk->active())
            QSKIP("no small file system can be mounted here (needs root)");
        folder = disk->path();
    }
    const QString target = folder + QStringLiteral("/清单.csv");
    QVERIFY(writeFile(target, "the old list"));
    FileError error;
    {
        std::unique_ptr<SizeLimit> sizeLimit;
        if (limit == QLatin1String("size"))
            sizeLimit = std::make_unique<SizeLimit>(64 * 1024);
        SafeFile file(target);
        QVERIFY(file.open(&error));
        const QByteArray block(64 * 1024, 'x');
        // Sixteen 64 KiB blocks make 1 MiB. The write results are not checked; the failure has to
        // surface at commit.
        for (int i = 0; i < 16; ++i)
            file.write(block);
        QVERIFY(!file.commit(&error));
    }
    // The description is checked after the SafeFile and the size limit are gone. The target keeps
    // its old content, and no temporary is left.
    QCOMPARE(error.description(), QStringLiteral("无法写入文件“%1”：%2").arg(target, reason));
    QCOMPARE(readFile(target), QByteArray("the old list"));
    QCOMPARE(entries(folder), QStringList{QStringLiteral("清单.csv")});
}

void TestFiles::copyWithoutReplacing()
{
    const QString source = m_dir->filePath(QStringLiteral("empty.dat"));
    const QString target = m_dir->filePath(QStringLiteral("db.dat"));
    QVERIFY(writeFile(source, "empty collection"));
    FileCopy::Options options;
    // The copy is created with mode 0640.
    options.mode = 0640;
    FileError error;
    QVERIFY2(FileCopy::copy(source, target, options, &error), qPrintable(error.description()));
    QCOMPARE(readFile(target), QByteArray("empty collection"));
    QCOMPARE(modeOf(target), 0640u);

    // A file there is never replaced.
    QVERIFY(writeFile(target, "the user's collection"));
    // Without replace, an existing target fails with EEXIST and keeps its content.
    QVERIFY(!FileCopy::copy(source, target, options, &error));
    QCOMPARE(error.errorNumber(), EEXIST);
    QCOMPARE(readFile(target), QByteArray("the user's collection"));
    // Also when it comes between the check and the rename.
    const QString other = m_dir->filePath(QStringLiteral("other"));
    QVERIFY(writeFile(other, "new"));
    // Calls placeWithoutReplacing directly on a taken name. The source must stay where it was,
    // with its content.
    QVERIFY(!FileSystem::placeWithoutReplacing(other, target, &error));
    QCOMPARE(error.errorNumber(), EEXIST);
    QCOMPARE(readFile(target), QByteArray("the user's collection"));
    QCOMPARE(readFile(other), QByteArray("new"));
    QCOMPARE(entries(m_dir->path()),
             (QStringList{QStringLiteral("db.dat"), QStringLiteral("empty.dat"),
                          QStringLiteral("other")}));
}

void TestFiles::copyReplacingKeepsTargetOnFailure()
{
    const QString target = m_dir->filePath(QStringLiteral("good.bak"));
    QVERIFY(writeFile(target, "good"));
    FileCopy::Options options;
    options.replace = true;
    FileError error;
    // The error names the missing source and the open operation, and the target stays as it was.
    QVERIFY(!FileCopy::copy(m_dir->filePath(QStringLiteral("nothing")), target, options, &error));
    QCOMPARE(error.description(),
             QStringLiteral("无法打开文件“%1”：文件或文件夹不存在（No such file or directory）")
                 .arg(m_dir->filePath(QStringLiteral("nothing"))));
    QCOMPARE(readFile(target), QByteArray("good"));

    const QString source = m_dir->filePath(QStringLiteral("source"));
    QVERIFY(writeFile(source, QByteArray(300000, 's')));
    // With replace set, a 300,000-byte source replaces the target, and no temporary remains.
    QVERIFY2(FileCopy::copy(source, target, options, &error), qPrintable(error.description()));
    QCOMPARE(readFile(target), readFile(source));
    QCOMPARE(entries(m_dir->path()),
             (QStringList{QStringLiteral("good.bak"), QStringLiteral("source")}));
}

void TestFiles::copyRefusesWhatIsNoFile()
{
    const QString fifo = m_dir->filePath(QStringLiteral("pipe"));
    QVERIFY(makeFifo(fifo));
    FileError error;
    QElapsedTimer timer;
    timer.start();
    // A FIFO as the source is refused without being read, within five seconds, and no copy is
    // created.
    QVERIFY(!FileCopy::copy(fifo, m_dir->filePath(QStringLiteral("copy")), {}, &error));
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(error.description(),
             QStringLiteral("“%1”不是普通文件，而是一个命名管道（FIFO）").arg(fifo));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("copy"))));
    QCOMPARE(FileKind::of(m_dir->path()).kind(), FileKind::Kind::Folder);
    QCOMPARE(FileKind::of(fifo).kind(), FileKind::Kind::Fifo);
    QVERIFY(FileKind::of(m_dir->filePath(QStringLiteral("none"))).isMissing());
}

void TestFiles::copyStopped()
{
    const QString source = m_dir->filePath(QStringLiteral("big"));
    QVERIFY(writeFile(source, QByteArray(3 << 20, 'b')));
    FileCopy::Options options;
    // The progress callback refuses at once. The copy fails with ECANCELED and leaves no partial
    // file.
    options.copied = [](qint64) { return false; };
    FileError error;
    QVERIFY(!FileCopy::copy(source, m_dir->filePath(QStringLiteral("copy")), options, &error));
    QCOMPARE(error.errorNumber(), ECANCELED);
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("big")});
}

void TestFiles::placeWhereTheFileSystemLacksTheRename_data()
{
    QTest::addColumn<int>("linkError"); // 0: links work
    QTest::addColumn<bool>("renameWhenLinkFails");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("result"); // 0: placed
    // A taken target gives EEXIST in every row. An EPERM link means links are unavailable, so the
    // name is checked and then renamed. Any other link error is returned, unless
    // renameWhenLinkFails asks for the rename anyway.
    QTest::newRow("by a link") << 0 << false << false << 0;
    QTest::newRow("a link refuses a taken name") << 0 << false << true << int(EEXIST);
    QTest::newRow("no links: checked, renamed") << int(EPERM) << false << false << 0;
    QTest::newRow("no links, taken") << int(EPERM) << false << true << int(EEXIST);
    QTest::newRow("link failed") << int(EMLINK) << false << false << int(EMLINK);
    QTest::newRow("link failed, renamed as asked") << int(EMLINK) << true << false << 0;
    QTest::newRow("link failed, taken") << int(EMLINK) << true << true << int(EEXIST);
}

void TestFiles::placeWhereTheFileSystemLacksTheRename()
{
    QFETCH(int, linkError);
    QFETCH(bool, renameWhenLinkFails);
    QFETCH(bool, taken);
    QFETCH(int, result);
    const QString from = m_dir->filePath(QStringLiteral("new.part"));
    const QString to = m_dir->filePath(QStringLiteral("placed"));
    QVERIFY(writeFile(from, "new"));
    if (taken)
        QVERIFY(writeFile(to, "the user's"));

    // The filter cannot be taken off again: it is set in a child of its own.
    int channel[2];
    QVERIFY(::pipe(channel) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(channel[0]);
        // -1 means the filter could not be set. Otherwise the answer is 0 for placed, or the error
        // number.
        int answer = -1;
        if (withoutNoReplaceRename(linkError)) {
            FileSystem::Placing how;
            how.renameWhenLinkFails = renameWhenLinkFails;
            FileError error;
            answer =
                FileSystem::placeWithoutReplacing(from, to, &error, how) ? 0 : error.errorNumber();
        }
        const bool told = ::write(channel[1], &answer, sizeof answer) == sizeof answer;
        ::_exit(told ? 0 : 1);
    }
    ::close(channel[1]);
    int answer = -1;
    const ssize_t n = ::read(channel[0], &answer, sizeof answer);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The answer must arrive whole before it is used; -1 leads to a skip.
    QCOMPARE(n, ssize_t(sizeof answer));
    if (answer < 0)
        QSKIP("no system call filter can be set here");

    QCOMPARE(answer, result);
    // An empty string fits both a failed placement on a free name, where the target does not
    // exist, and readFile's empty result.
    const QByteArray atTarget = result == 0 ? "new" : taken ? "the user's" : "";
    QCOMPARE(readFile(to), atTarget);
    // The source remains only when the placement failed.
    QCOMPARE(QFileInfo::exists(from), result != 0);
}

XIULAN_TEST_MAIN(TestFiles)
#include "tst_files.moc"
