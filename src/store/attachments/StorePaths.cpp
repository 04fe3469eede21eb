/*
 * Derives the attachment folder, its month folders and the backup path from the database path, and
 * converts between stored names (relative to the attachment folder, with backslashes) and full
 * paths.
 */
#include "store/attachments/StorePaths.h"

#include <QDir>
#include <QFileInfo>

namespace StorePaths {

QString attachmentFolder(const QString& dataPath)
{
    return dataPath + QStringLiteral(".pics");
}

QString monthFolderName(const QDate& date)
{
    // The month is zero-padded to two digits, so month 3 reads 03 after the year.
    return QStringLiteral("%1%2").arg(date.year()).arg(date.month(), 2, 10, QLatin1Char('0'));
}

QString monthFolder(const QString& dataPath, const QDate& date)
{
    return attachmentFolder(dataPath) + QLatin1Char('/') + monthFolderName(date);
}

QString defaultBackup(const QString& dataPath)
{
    return dataPath + QStringLiteral(".bak");
}

QString attachmentPath(const QString& dataPath, const QString& storedName)
{
    if (storedName.isEmpty())
        return {};
    QString relative = storedName;
    // Backslashes become slashes before the checks, so a stored name resolves the same on every
    // platform.
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(relative))
        return {};
    const QString folder = QDir::cleanPath(attachmentFolder(dataPath));
    const QString full = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    // cleanPath folds ".." segments, so a name reaching outside fails here; the trailing slash
    // also refuses the folder itself and a sibling whose name merely starts with the folder's.
    if (!full.startsWith(folder + QLatin1Char('/')))
        return {};
    return full;
}

QString storedName(const QString& dataPath, const QString& fullPath)
{
    const QString prefix = QDir::cleanPath(attachmentFolder(dataPath)) + QLatin1Char('/');
    QString full = QDir::cleanPath(fullPath);
    if (!full.startsWith(prefix))
        return {};
    full.remove(0, prefix.size());
    // The reverse of attachmentPath: slashes turn back into the backslashes stored names use.
    full.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return full;
}

void ensureAttachmentFolders(const QString& dataPath, const QDate& date)
{
    QDir().mkpath(monthFolder(dataPath, date));
}

} // namespace StorePaths
