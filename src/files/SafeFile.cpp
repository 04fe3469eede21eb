/*
 * Offers a write-only QIODevice whose bytes go to a TemporaryFile beside the target. open checks
 * what the path names, sweeps stale temporaries and creates the temporary. writeData collects
 * bytes in m_buffer and writes them out in 256 KiB pieces. commit writes the rest, fsyncs and
 * renames over the target. Any failure, discard or destruction removes the temporary. The first
 * failure is kept in m_error, and later writes and commit refuse once it is set.
 */
#include "files/SafeFile.h"

#include "files/FileKind.h"
#include "files/FileSystem.h"
#include "files/FilesLog.h"

#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written out in pieces of this size.
constexpr qsizetype BufferSize = 256 * 1024;

} // namespace

SafeFile::SafeFile(const QString& path, QObject* parent) : QIODevice(parent), m_path(path) {}

SafeFile::~SafeFile()
{
    discard();
}

bool SafeFile::fail(const FileError& error, FileError* out)
{
    // Only the first failure is kept, and out always receives that first one, not necessarily the
    // error passed in.
    if (!m_error.isError())
        m_error = error;
    m_error.reportTo(out);
    return false;
}

bool SafeFile::open(FileError* error)
{
    // Cleared so that a reopened object does not carry an old failure.
    m_error = FileError();
    // A link is followed: the file it points to is the one replaced.
    QString target = m_path;
    const QFileInfo link(m_path);
    // A link that points nowhere fails exists(), so target stays the link's own path and the
    // rename later replaces the link itself.
    if (link.isSymLink() && link.exists())
        target = link.canonicalFilePath();
    FileError inspect;
    const FileKind kind = FileKind::of(target, &inspect);
    if (inspect.isError())
        return fail(inspect, error);
    if (!kind.isRegular() && !kind.isMissing())
        return fail(kind.refusal(m_path), error);
    // A file that may not be written is not replaced either.
    if (kind.isRegular() && ::access(FileSystem::encoded(target).constData(), W_OK) != 0)
        return fail(FileError::fromErrno(FileError::Operation::Open, m_path), error);

    const QString folder = QFileInfo(target).absolutePath();
    // Temporaries left by killed writes to this folder are removed before a new one is made.
    if (const int removed = TemporaryFile::removeStale(folder))
        qCInfo(lcFiles) << "removed" << removed << "temporary files left in" << folder;

    FileError created;
    // For a new file, 0666 is narrowed by the umask.
    if (!m_temp.create(target, 0666, &created))
        return fail(created, error);
    // The replaced file's permissions are kept.
    struct stat st;
    // For an existing file, its mode is copied through fchmod, which the umask does not narrow.
    if (kind.isRegular() && ::stat(FileSystem::encoded(target).constData(), &st) == 0 &&
        !m_temp.setMode(st.st_mode & 07777, &created)) {
        m_temp.remove();
        return fail(created, error);
    }
    m_buffer.reserve(BufferSize);
    // Unbuffered keeps QIODevice from buffering as well, since m_buffer does that here.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

bool SafeFile::flushBuffer()
{
    FileError written;
    // On failure the buffer is dropped and errorString is set, so callers of QIODevice::write can
    // see the reason.
    if (!FileSystem::writeAll(m_temp.handle(), m_buffer.constData(), m_buffer.size(), m_path,
                              &written)) {
        fail(written, nullptr);
        setErrorString(m_error.description());
        m_buffer.clear();
        return false;
    }
    // resize(0) keeps the reserved capacity, unlike clear.
    m_buffer.resize(0);
    return true;
}

qint64 SafeFile::writeData(const char* data, qint64 size)
{
    // Once a write has failed, every later write fails too.
    if (m_error.isError() || !m_temp.isOpen())
        return -1;
    m_buffer.append(data, size);
    // For example, three writes of 100 KiB: the third brings the buffer to 300 KiB, which is at
    // least 256 KiB, so all 300 KiB are written at once.
    if (m_buffer.size() >= BufferSize && !flushBuffer())
        return -1;
    return size;
}

qint64 SafeFile::readData(char*, qint64)
{
    return -1;
}

bool SafeFile::commit(FileError* error)
{
    // A commit without open, or after a discard, reports EBADF unless an earlier failure explains
    // it.
    if (!isOpen() || !m_temp.isOpen())
        return fail(m_error.isError() ? m_error
                                      : FileError(FileError::Operation::Write, m_path, EBADF),
                    error);
    // Writes out what is still in the buffer.
    if (m_error.isError() || !flushBuffer()) {
        discard();
        return fail(m_error, error);
    }
    FileError step;
    // The sync comes before the rename, so the target name never refers to data still in memory.
    if (!m_temp.sync(&step) || !m_temp.replaceTarget(&step)) {
        discard();
        return fail(step, error);
    }
    // The temporary was already closed by replaceTarget; this only closes the device.
    QIODevice::close();
    return true;
}

void SafeFile::discard()
{
    m_buffer.clear();
    // Does nothing to the disk after a successful commit, because the temporary's path was cleared
    // then.
    m_temp.remove();
    if (isOpen())
        QIODevice::close();
}

bool SafeFile::writeWhole(const QString& path, const QByteArray& bytes, FileError* error)
{
    SafeFile file(path);
    if (!file.open(error))
        return false;
    // write returns -1 or a short count on failure. The stored error is copied because the local
    // object goes away at return.
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.error();
        return false;
    }
    // If commit fails, the destructor removes the temporary when file goes out of scope.
    return file.commit(error);
}
