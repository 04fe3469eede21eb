/*
 * Wraps the POSIX calls a safe write is made of, so that each one reports failure as a FileError
 * and returns false. Data goes out through writeAll and is flushed with syncFile. The finished
 * temporary is then renamed into place by replace or placeWithoutReplacing, and both then flush
 * the folder so that the new name itself reaches the disk. Every failure path reads errno straight
 * after the call that failed, before any other call can change it.
 */
#include "files/FileSystem.h"

#include "files/FilesLog.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {

QByteArray encoded(const QString& path)
{
    // Converts to the local 8-bit encoding that the system calls expect.
    return QFile::encodeName(path);
}

bool existsOrLink(const QString& path)
{
    struct stat st;
    // Uses lstat, not stat, so a link that points nowhere still counts as something being there.
    return ::lstat(encoded(path).constData(), &st) == 0;
}

bool writeAll(int fd, const char* data, qint64 size, const QString& path, FileError* error)
{
    while (size > 0) {
        // A write may take fewer bytes than asked. For example, with 300 bytes, a write that
        // returns 200 leaves the loop to send the last 100 from data + 200.
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            // An interrupted call wrote nothing, so the same call is simply tried again.
            if (errno == EINTR)
                continue;
            FileError::fromErrno(FileError::Operation::Write, path).reportTo(error);
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool syncFile(int fd, const QString& path, FileError* error)
{
    while (::fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        // Some file systems (and /dev/null) cannot sync; there is nothing to flush then.
        if (errno == EINVAL || errno == EROFS)
            return true;
        FileError::fromErrno(FileError::Operation::Sync, path).reportTo(error);
        return false;
    }
    return true;
}

bool syncFolder(const QString& folder, FileError* error)
{
    // O_DIRECTORY makes the open fail when folder is not a folder.
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        FileError::fromErrno(FileError::Operation::Sync, folder).reportTo(error);
        return false;
    }
    const bool ok = syncFile(fd, folder, error);
    ::close(fd);
    return ok;
}

bool syncFileSystem(const QString& path, FileError* error)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FileError::fromErrno(FileError::Operation::Sync, path).reportTo(error);
        return false;
    }
    // syncfs flushes every file of that file system at once. The error is built before close so
    // that close cannot change errno.
    const bool ok = ::syncfs(fd) == 0;
    if (!ok)
        FileError::fromErrno(FileError::Operation::Sync, path).reportTo(error);
    ::close(fd);
    return ok;
}

namespace {

void syncFolderOf(const QString& path)
{
    FileError error;
    // The rename has already happened, so a folder that cannot be flushed is only logged and the
    // caller still succeeds.
    if (!syncFolder(QFileInfo(path).absolutePath(), &error))
        qCWarning(lcFiles).noquote() << "folder not flushed:" << error.description();
}

bool renamed(const QByteArray& from, const QByteArray& to)
{
    // RENAME_NOREPLACE makes the kernel fail with EEXIST rather than overwrite, in one step.
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
}

} // namespace

bool replace(const QString& from, const QString& to, FileError* error, bool flushFolder)
{
    // Over an existing file, rename swaps the name in one step, so a reader sees either the old
    // file or the new one.
    if (std::rename(encoded(from).constData(), encoded(to).constData()) != 0) {
        FileError::fromErrno(FileError::Operation::Rename, to).reportTo(error);
        return false;
    }
    if (flushFolder)
        syncFolderOf(to);
    return true;
}

bool placeWithoutReplacing(const QString& from, const QString& to, FileError* error,
                           const Placing& how)
{
    const QByteArray a = encoded(from);
    const QByteArray b = encoded(to);
    // Reads errno when it is called, so it must come straight after the failing call.
    auto fail = [&] {
        FileError::fromErrno(FileError::Operation::Rename, to).reportTo(error);
        return false;
    };
    if (!renamed(a, b)) {
        // Only these errors mean the kernel or file system lacks the no-replace rename. Anything
        // else, EEXIST included, is a real failure.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return fail();
        // A hard link also fails with EEXIST on a taken name. Once the link exists, the file has
        // both names, and unlinking the temporary name leaves only the target.
        if (::link(a.constData(), b.constData()) == 0) {
            ::unlink(a.constData());
        } else {
            const bool noLinks = errno == EPERM || errno == ENOTSUP || errno == ENOSYS;
            // A taken name always fails. Other link errors fall through to the check-and-rename
            // only without links, or when the caller asked for it.
            if (errno == EEXIST || !(noLinks || how.renameWhenLinkFails))
                return fail();
            // Neither (FAT on a memory stick): check, then rename.
            if (existsOrLink(to)) {
                // Built with EEXIST explicitly, because errno here comes from a successful lstat.
                FileError(FileError::Operation::Rename, to, EEXIST).reportTo(error);
                return false;
            }
            if (std::rename(a.constData(), b.constData()) != 0)
                return fail();
        }
    }
    // Runs after any of the three ways of placing the file.
    if (how.flushFolder)
        syncFolderOf(to);
    return true;
}

} // namespace FileSystem
