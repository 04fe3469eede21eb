/*
 * Makes, locks, places and removes temporary files named after their target, followed by a marker,
 * a random six-character tag and ".part". create opens with O_EXCL and holds an exclusive flock
 * until the object closes the descriptor. replace and placeWithoutReplacing hand the file to
 * FileSystem, then forget its path so that nothing removes it afterwards. removeStale sweeps a
 * folder and uses that lock to tell abandoned temporaries from ones being written. It also removes
 * journal, log and shared-memory companions whose temporary is gone.
 */
#include "files/TemporaryFile.h"

#include "files/FileSystem.h"
#include "files/FilesLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Mark = QStringLiteral(".xiulan-");
const QString Suffix = QStringLiteral(".part");
// The engine's journal and logs of a database written under the name.
const char* const Companions[] = {"-journal", "-wal", "-shm"};
// A name with its companion suffix must still fit the 255-byte limit.
constexpr qsizetype MaxNameBytes = 255 - 8;
constexpr int Attempts = 100;

// Compiled once. Capture 1 holds the companion suffix, and it is empty for a temporary itself.
const QRegularExpression& pattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\.xiulan-[0-9a-z]{6}\\.part(-journal|-wal|-shm)?$"));
    return re;
}

QString randomTag()
{
    // The 36 characters are indexed 0 to 35 by bounded(36), so the terminating NUL is never
    // picked.
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(36)]);
    return tag;
}

// The name cut at a character boundary to at most bytes in UTF-8.
QString cutToBytes(const QString& name, qsizetype bytes)
{
    QString out;
    qsizetype used = 0;
    const QList<uint> chars = name.toUcs4();
    for (const uint c : chars) {
        // Counts the UTF-8 bytes of each code point. For example, a Chinese character below
        // 0x10000 takes 3 bytes.
        const qsizetype n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // Stops at the first character that does not fit, so no character is ever split.
        if (used + n > bytes)
            break;
        used += n;
        const char32_t ch = c;
        out += QString::fromUcs4(&ch, 1);
    }
    return out;
}

void unlinkWithCompanions(const QString& path)
{
    ::unlink(FileSystem::encoded(path).constData());
    // Failures are ignored, since companions usually do not exist.
    for (const char* suffix : Companions)
        ::unlink(FileSystem::encoded(path + QLatin1String(suffix)).constData());
}

// Removes path when it is a regular file that no living writer holds.
bool removeIfStale(const QString& path)
{
    const QByteArray name = FileSystem::encoded(path);
    // O_NONBLOCK keeps a FIFO of that name from blocking the open, and O_NOFOLLOW makes it fail on
    // a link.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held;
    struct stat named;
    // The non-blocking lock fails while a writer still holds its lock. The inode and device check
    // makes sure the name still refers to the file that was opened and locked. close releases the
    // lock.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(name.constData(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev) {
        unlinkWithCompanions(path);
        removed = true;
    }
    ::close(fd);
    return removed;
}

} // namespace

TemporaryFile::~TemporaryFile()
{
    remove();
}

QString TemporaryFile::temporaryName(const QString& targetName, const QString& tag)
{
    const QString end = Mark + tag + Suffix;
    // For example, the end ".xiulan-" + tag + ".part" is 19 bytes, so the target name is cut to
    // 247 - 19 = 228 bytes.
    return cutToBytes(targetName, MaxNameBytes - end.toUtf8().size()) + end;
}

bool TemporaryFile::isTemporaryName(const QString& fileName)
{
    return pattern().match(fileName).hasMatch();
}

bool TemporaryFile::create(const QString& target, mode_t mode, FileError* error)
{
    // Any temporary this object already had is removed first.
    remove();
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    // If every attempt hits a taken name, the failure is reported as EEXIST.
    int err = EEXIST;
    for (int n = 0; n < Attempts; ++n) {
        const QString path =
            folder + QLatin1Char('/') + temporaryName(info.fileName(), randomTag());
        const QByteArray name = FileSystem::encoded(path);
        const int fd =
            ::open(name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            err = errno;
            // A taken name is retried with a new tag, and any other error ends the loop.
            if (err == EEXIST)
                continue;
            break;
        }
        // Held for as long as the file is ours; a killed run lets go of it.
        if (::flock(fd, LOCK_EX) != 0)
            qCDebug(lcFiles) << "no lock on" << path;
        // A journal of an earlier file of that name would be played into this one.
        for (const char* suffix : Companions)
            ::unlink(FileSystem::encoded(path + QLatin1String(suffix)).constData());
        m_fd = fd;
        m_path = path;
        // Stored absolute, so the later rename does not depend on the working folder.
        m_target = info.absoluteFilePath();
        return true;
    }
    FileError(FileError::Operation::Create, target, err).reportTo(error);
    return false;
}

bool TemporaryFile::setMode(mode_t mode, FileError* error)
{
    // fchmod acts on the open descriptor, and the umask does not narrow it.
    if (::fchmod(m_fd, mode) == 0)
        return true;
    FileError::fromErrno(FileError::Operation::SetPermissions, m_target).reportTo(error);
    return false;
}

bool TemporaryFile::sync(FileError* error)
{
    // fsync through this descriptor flushes the file's data, whichever handle wrote it.
    return FileSystem::syncFile(m_fd, m_target, error);
}

bool TemporaryFile::replaceTarget(FileError* error)
{
    return replace(error, true);
}

bool TemporaryFile::replaceTargetUnflushed(FileError* error)
{
    return replace(error, false);
}

bool TemporaryFile::replace(FileError* error, bool flushFolder)
{
    if (!FileSystem::replace(m_path, m_target, error, flushFolder))
        return false;
    // The path is cleared before close so that remove and the destructor do not unlink the file
    // now under the target's name.
    m_path.clear();
    close();
    return true;
}

bool TemporaryFile::placeWithoutReplacing(FileError* error)
{
    if (!FileSystem::placeWithoutReplacing(m_path, m_target, error))
        return false;
    m_path.clear();
    close();
    return true;
}

void TemporaryFile::remove()
{
    // With an empty path, remove only closes the descriptor.
    if (!m_path.isEmpty())
        unlinkWithCompanions(m_path);
    m_path.clear();
    close();
}

void TemporaryFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int TemporaryFile::removeStale(const QString& folder)
{
    // The glob only pre-filters, and the regular expression decides. Hidden is included because
    // target names may start with a dot.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.xiulan-*.part*")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString& name : names) {
        const QRegularExpressionMatch match = pattern().match(name);
        if (!match.hasMatch())
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        // A temporary itself is removed only when no writer holds it.
        if (match.captured(1).isEmpty()) {
            if (removeIfStale(path)) {
                ++removed;
                qCDebug(lcFiles) << "removed a stale temporary" << path;
            }
        } else if (!FileSystem::existsOrLink(path.chopped(match.captured(1).size()))) {
            // A journal or log whose file is gone.
            struct stat st;
            const QByteArray encoded = FileSystem::encoded(path);
            // lstat means a link is never followed, and only a regular file is unlinked.
            if (::lstat(encoded.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::unlink(encoded.constData()) == 0)
                ++removed;
        }
    }
    return removed;
}
