/*
 * Copies a regular file into a temporary beside the target, then gives the temporary the target's
 * name. copy opens and checks the source, refuses a taken name unless replacing, and creates the
 * TemporaryFile. It then lets copyContent move the bytes, and finally sets the mode, syncs and
 * places the temporary as the options say. copyContent tries copy_file_range and falls back to
 * read and write. It reports through readFailed whether errno belongs to the source, and through
 * stopped whether the progress callback ended it.
 */
#include "files/FileCopy.h"

#include "files/FileKind.h"
#include "files/FileSystem.h"
#include "files/TemporaryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes per kernel copy call; the progress is told after each.
constexpr size_t CopyChunk = size_t(16) << 20;
// The fallback buffer is 64 KiB on copyContent's stack.
constexpr size_t BufferSize = 1 << 16;

// Copies in to out; errno tells the failure of the side given in *readFailed.
bool copyContent(int in, int out, const FileCopy::Options& options, bool* readFailed, bool* stopped)
{
    bool kernelCopy = true;
    char buffer[BufferSize];
    while (true) {
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, CopyChunk, 0);
            // These errors mean the kernel cannot copy between these two descriptors, so the rest
            // of the file goes through read and write; nothing was counted for the failed call.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EBADF)) {
                kernelCopy = false;
                continue;
            }
            // Whose the failure is the kernel does not say; a read error
            // shows again on a plain read.
            if (n < 0 && errno == EIO) {
                kernelCopy = false;
                continue;
            }
            *readFailed = false;
        } else {
            n = ::read(in, buffer, sizeof buffer);
            *readFailed = n < 0;
            // A partial write continues from done, and EINTR repeats the same write. Any other
            // write error sets n to -1 with readFailed false, so errno is the target's.
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer + done, size_t(n - done));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    *readFailed = false;
                    n = -1;
                    break;
                }
                done += w;
            }
        }
        // An interrupted read or kernel copy is simply tried again.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        // The callback gets this step's bytes: up to 16 MiB from the kernel, or up to 64 KiB from
        // a read. Returning false ends the copy with stopped set.
        if (options.copied && !options.copied(n)) {
            *stopped = true;
            return false;
        }
    }
}

} // namespace

namespace FileCopy {

bool copy(const QString& source, const QString& target, const Options& options, FileError* error)
{
    // Not blocking: a FIFO must not hold the copy up before it is refused.
    const int in = ::open(FileSystem::encoded(source).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0) {
        FileError::fromErrno(FileError::Operation::Open, source).reportTo(error);
        return false;
    }
    struct stat st;
    if (::fstat(in, &st) != 0) {
        FileError::fromErrno(FileError::Operation::Inspect, source).reportTo(error);
        ::close(in);
        return false;
    }
    // The open was non-blocking, so a FIFO or device is refused here before anything waits on it.
    // The descriptor is then made blocking again, so later reads wait for data.
    if (!S_ISREG(st.st_mode)) {
        FileKind::fromMode(st.st_mode).refusal(source).reportTo(error);
        ::close(in);
        return false;
    }
    ::fcntl(in, F_SETFL, 0);

    // Without replace, a taken target is refused with EEXIST before any temporary is made.
    if (!options.replace && FileSystem::existsOrLink(target)) {
        ::close(in);
        FileError(FileError::Operation::Create, target, EEXIST).reportTo(error);
        return false;
    }
    TemporaryFile temp;
    // Without an explicit mode the temporary is asked for 0666, which the umask narrows as for any
    // new file.
    const mode_t mode = options.mode >= 0 ? mode_t(options.mode) : mode_t(0666);
    if (!temp.create(target, mode, error)) {
        ::close(in);
        return false;
    }
    bool readFailed = false;
    bool stopped = false;
    const bool copied = copyContent(in, temp.handle(), options, &readFailed, &stopped);
    // errno is saved before close can change it, so the reported error is the copy's own.
    const int err = errno;
    ::close(in);
    // A stop is reported as the target's ECANCELED. Otherwise readFailed decides whether the saved
    // errno is blamed on the source or on the target.
    if (!copied) {
        if (stopped)
            FileError(FileError::Operation::Write, target, ECANCELED).reportTo(error);
        else if (readFailed)
            FileError(FileError::Operation::Read, source, err).reportTo(error);
        else
            FileError(FileError::Operation::Write, target, err).reportTo(error);
        return false;
    }
    // The umask narrows what open(2) gives; an explicit mode is meant as it is.
    if (options.mode >= 0 && !temp.setMode(mode, error))
        return false;
    if (options.sync && !temp.sync(error))
        return false;
    if (!options.replace)
        return temp.placeWithoutReplacing(error);
    return options.sync ? temp.replaceTarget(error) : temp.replaceTargetUnflushed(error);
}

} // namespace FileCopy
