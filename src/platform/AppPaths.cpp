/*
 * Decides where the program's read-only files and the user's collection live, and prepares
 * collection files. locate() normalizes the program folder, treats the program as installed when
 * share/xiulan exists beside it, and picks the data home from that and from whether the program
 * folder is writable. provideCollection() creates a missing collection by copying the empty one
 * with owner-only permissions, and serverCopyPath() names per-server working copies by a hash of
 * the address. Failures are logged under lcPaths and handed back as text.
 */
#include "platform/AppPaths.h"

#include "files/FileCopy.h"
#include "files/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace {

Q_LOGGING_CATEGORY(lcPaths, "xiulan.platform.paths")

const QString FolderName = QStringLiteral("岫澜收藏品管理系统");

QString cleaned(const QString& path)
{
    // Relative paths are resolved against the current directory, and "." and ".." steps are
    // folded.
    return QDir::cleanPath(QDir(path).absolutePath());
}

bool fail(QString* error, const QString& text)
{
    qCWarning(lcPaths).noquote() << text;
    if (error)
        *error = text;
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
    // Whether the program counts as installed depends only on that folder existing.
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
    // "/a/b//" becomes "/a/b". "///" shrinks to "/", which then becomes the empty text, as does
    // "/" itself.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QLatin1String("/"))
        path.clear();
    return path;
}

QString AppPaths::serverCopyFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/岫澜收藏品管理系统/servers");
}

QString AppPaths::serverCopyPath(const QString& folder, const QString& address)
{
    // The parent is made first, then the folder itself; the results are not checked.
    PrivateFiles::makeFolder(QFileInfo(folder).absolutePath());
    PrivateFiles::makeFolder(folder);
    // One file per address; the name tells nothing of the server.
    const QByteArray key =
        QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return folder + QLatin1Char('/') + QString::fromLatin1(key) + QStringLiteral(".dat");
}

QString AppPaths::emptyCollection() const
{
    if (dataHome == programFolder)
        return {};
    return sharedFolder + QStringLiteral("/Data/db.dat");
}

QString AppPaths::newCollectionTemplate() const
{
    const QString empty = emptyCollection();
    return empty.isEmpty() ? programFolder + QStringLiteral("/Data/empty.dat") : empty;
}

bool AppPaths::provideCollection(const QString& emptyCollection, const QString& target,
                                 QString* error)
{
    const QFileInfo there(target);
    // exists() follows links, so a link to nothing reads as absent and is caught by the next check
    // rather than being overwritten.
    if (there.exists())
        return true;
    if (there.isSymLink())
        return fail(error, QStringLiteral("“%1”是一个指向不存在位置的链接，保持原样")
                               .arg(QDir::toNativeSeparators(target)));
    if (emptyCollection.isEmpty() || !QFileInfo(emptyCollection).isFile())
        return fail(error, QStringLiteral("找不到空的藏品数据库“%1”")
                               .arg(QDir::toNativeSeparators(emptyCollection)));

    // A private collection: its folders and the file are the user's alone.
    const QString folder = there.absolutePath();
    // The parent folder is made first, then the target's own folder, both private.
    if (!PrivateFiles::makeFolder(QFileInfo(folder).absolutePath()) ||
        !PrivateFiles::makeFolder(folder))
        return fail(error,
                    FileError(FileError::Operation::MakeFolder, folder, errno).description());

    FileCopy::Options options;
    // Read and write for the owner only.
    options.mode = 0600;
    FileError copyError;
    if (!FileCopy::copy(emptyCollection, target, options, &copyError)) {
        if (copyError.errorNumber() == EEXIST)
            return true; // made meanwhile by another start; that one stays
        return fail(error, copyError.description());
    }
    qCInfo(lcPaths).noquote() << "started the collection" << target << "from" << emptyCollection;
    return true;
}
