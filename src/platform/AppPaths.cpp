#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcPaths, "xiulan.platform.paths")

const QString FolderName = QStringLiteral("岫澜收藏品管理系统");

QString cleaned(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

bool fail(QString* error, const QString& text)
{
    qCWarning(lcPaths).noquote() << text;
    if (error)
        *error = text;
    return false;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Gives the finished copy its name unless that name is taken meanwhile.
bool placeWithoutReplacing(const QString& from, const QString& to, int* err)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the no-replace rename still refuse a link over a file.
    if (errno == EINVAL || errno == ENOSYS) {
        if (::link(a.constData(), b.constData()) == 0) {
            ::unlink(a.constData());
            return true;
        }
    }
    *err = errno;
    return false;
}

} // namespace

AppPaths AppPaths::locate(const QString& programFolder)
{
    return locate(programFolder, QFileInfo(programFolder).isWritable(), userDataFolder());
}

AppPaths AppPaths::locate(const QString& programFolder, bool programFolderWritable,
                          const QString& userDataFolder)
{
    AppPaths paths;
    paths.programFolder = cleaned(programFolder);
    // <prefix>/bin/xiulan keeps its read-only files in <prefix>/share/xiulan.
    const QString shared = cleaned(paths.programFolder + QStringLiteral("/../share/xiulan"));
    paths.installed = QFileInfo(shared).isDir();
    paths.sharedFolder = paths.installed ? shared : paths.programFolder;
    // An installed program keeps no data beside itself, even where it could
    // (run by root, /usr/bin is writable).
    paths.dataHome =
        (programFolderWritable && !paths.installed) ? paths.programFolder : cleaned(userDataFolder);
    return paths;
}

QString AppPaths::userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1Char('/') + FolderName;
}

QString AppPaths::withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QLatin1String("/"))
        path.clear();
    return path;
}

QString AppPaths::emptyCollection() const
{
    if (dataHome == programFolder)
        return {};
    return sharedFolder + QStringLiteral("/Data/db.dat");
}

bool AppPaths::provideCollection(const QString& emptyCollection, const QString& target,
                                 QString* error)
{
    const QFileInfo there(target);
    if (there.exists())
        return true;
    if (there.isSymLink())
        return fail(error, QStringLiteral("%1 points nowhere; left as it is").arg(target));
    if (emptyCollection.isEmpty() || !QFileInfo(emptyCollection).isFile())
        return fail(error, QStringLiteral("no empty collection at %1").arg(emptyCollection));

    const QString folder = there.absolutePath();
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("cannot create %1").arg(folder));

    QFile in(emptyCollection);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("%1: %2").arg(emptyCollection, in.errorString()));
    QTemporaryFile out(folder + QStringLiteral("/.db.dat-XXXXXX"));
    if (!out.open())
        return fail(error, QStringLiteral("%1: %2").arg(folder, out.errorString()));
    QByteArray block;
    while (!(block = in.read(1 << 16)).isEmpty()) {
        if (out.write(block) != block.size())
            return fail(error, QStringLiteral("%1: %2").arg(target, out.errorString()));
    }
    if (in.error() != QFileDevice::NoError)
        return fail(error, QStringLiteral("%1: %2").arg(emptyCollection, in.errorString()));
    if (!out.flush() || ::fsync(out.handle()) != 0)
        return fail(error, QStringLiteral("%1: %2").arg(target, out.errorString()));
    // The copy belongs to the user, who must be able to write it.
    out.setPermissions(in.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    int err = 0;
    if (!placeWithoutReplacing(out.fileName(), target, &err)) {
        if (err == EEXIST)
            return true; // made meanwhile by another start; that one stays
        return fail(error, QStringLiteral("%1: %2").arg(
                               target, QString::fromLocal8Bit(std::strerror(err))));
    }
    out.setAutoRemove(false);
    syncFolder(folder);
    qCInfo(lcPaths).noquote() << "started the collection" << target << "from" << emptyCollection;
    return true;
}
