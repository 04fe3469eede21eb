#include "store/database/FileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FileLock::FileLock(const QString& path) : m_path(path) {}

FileLock::~FileLock()
{
    unlock();
}

FileLock::Result FileLock::tryLock()
{
    if (isLocked())
        return Result::Acquired;
    m_error.clear();
    const QByteArray name = QFile::encodeName(m_path);
    // A holder that lets go removes the file; the name may then lead to a
    // new file by the time our lock is granted, so try again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Read-only is enough for the lock; nothing is written into the file,
        // so a link planted at this name cannot make us change another file.
        const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return Result::Unavailable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK)
                return Result::HeldElsewhere;
            m_error = QString::fromLocal8Bit(std::strerror(err));
            return Result::Unavailable;
        }
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_fd = fd;
            return Result::Acquired;
        }
        ::close(fd);
    }
    m_error = QStringLiteral("the lock file keeps changing");
    return Result::Unavailable;
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so nobody locks a file that is going away.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}
