#include "exchange/SafeFile.h"

#include "exchange/ExchangeLog.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

SafeFile::SafeFile(const QString& path) : m_path(path), m_file(path) {}

SafeFile::~SafeFile()
{
    discard();
}

bool SafeFile::open(QString* error)
{
    // A folder, or a name that exists as something other than a file, is
    // never replaced.
    const QFileInfo target(m_path);
    if (target.exists() && !target.isFile()) {
        if (error)
            *error = QStringLiteral("“%1”不是文件。").arg(m_path);
        return false;
    }
    if (!m_file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    // The replaced file's permissions are kept.
    if (target.exists())
        m_file.setPermissions(QFile::permissions(m_path));
    return true;
}

bool SafeFile::commit(QString* error)
{
    if (!m_file.isOpen()) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    if (!m_file.flush() || ::fsync(m_file.handle()) != 0) {
        if (error)
            *error = m_file.errorString();
        m_file.cancelWriting();
        return false;
    }
    if (!m_file.commit()) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        if (::fsync(fd) != 0)
            qCWarning(lcExchange) << "fsync of" << folder << "failed";
        ::close(fd);
    }
    return true;
}

void SafeFile::discard()
{
    if (m_file.isOpen()) {
        m_file.cancelWriting();
        m_file.commit(); // removes the temporary file, leaves the target alone
    }
}
