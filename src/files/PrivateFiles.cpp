/*
 * Takes group and other permission bits off the user's own collection files and folders, creating
 * a folder or an empty file first where the caller needs one. Every step goes through tighten,
 * which only ever removes bits and only logs its failures.
 */
#include "files/PrivateFiles.h"

#include "files/FileSystem.h"
#include "files/FilesLog.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

void tighten(const QString& path)
{
    const QByteArray name = FileSystem::encoded(path);
    struct stat st;
    // lstat: a link is left alone, and so is what it points to.
    if (::lstat(name.constData(), &st) != 0)
        return;
    // Only a regular file or folder owned by the effective user is changed. Links, FIFOs and
    // devices are skipped.
    if (st.st_uid != ::geteuid() || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return;
    // The 07777 mask keeps the permission and special bits and drops the file type bits. For
    // example, 0644 becomes 0600 and 0755 becomes 0700.
    const mode_t mode = st.st_mode & 07777;
    const mode_t wanted = mode & ~mode_t(S_IRWXG | S_IRWXO);
    if (mode == wanted)
        return;
    if (::chmod(name.constData(), wanted) == 0)
        qCInfo(lcFiles).noquote() << "made private:" << path;
    else
        qCWarning(lcFiles).noquote() << "not made private:" << path << std::strerror(errno);
}

bool makeFolder(const QString& path)
{
    // mkpath also creates missing parents. A folder that already exists is still tightened.
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        return false;
    tighten(path);
    return true;
}

void createEmpty(const QString& path)
{
    // O_EXCL leaves an existing file as it is, and O_NOFOLLOW refuses to create through a link. A
    // failure is ignored.
    const int fd = ::open(FileSystem::encoded(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
}

void tightenCollection(const QString& dataPath)
{
    // The empty suffix stands for the collection file itself.
    for (const char* suffix : {"", "-journal", "-wal", "-shm", ".bak", ".pics"})
        tighten(dataPath + QLatin1String(suffix));
}

} // namespace PrivateFiles
