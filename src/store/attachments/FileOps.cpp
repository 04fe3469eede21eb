#include "store/attachments/FileOps.h"

#include "files/FileError.h"
#include "files/FileSystem.h"

#include <QFileInfo>

namespace FileOps {

const QStringList& companionSuffixes()
{
    static const QStringList suffixes = {QStringLiteral("-journal"), QStringLiteral("-wal"),
                                         QStringLiteral("-shm")};
    return suffixes;
}

bool moveAside(const QString& path, const QDateTime& when, QString* newPath, QString* error)
{
    const QString base =
        path + QStringLiteral(".damaged-") + when.toString(QStringLiteral("yyyyMMddHHmmss"));
    // Never overwrite an earlier damaged copy from the same second, nor its companions.
    QString aside = base;
    for (int n = 1; QFileInfo::exists(aside) || hasCompanions(aside); ++n)
        aside = base + QStringLiteral("-%1").arg(n);

    // A plain rename: the name was found free just above.
    auto move = [error](const QString& from, const QString& to) {
        FileError failure;
        if (FileSystem::replace(from, to, &failure, false))
            return true;
        if (error)
            *error = failure.description();
        return false;
    };
    if (QFileInfo::exists(path) && !move(path, aside))
        return false;
    // A journal or log left beside the name would be played into whatever
    // file comes there next; it goes with the file it belongs to.
    for (const QString& suffix : companionSuffixes()) {
        if (QFileInfo::exists(path + suffix) && !move(path + suffix, aside + suffix))
            return false;
    }
    if (newPath)
        *newPath = aside;
    return true;
}

bool hasCompanions(const QString& path)
{
    for (const QString& suffix : companionSuffixes()) {
        if (QFileInfo::exists(path + suffix))
            return true;
    }
    return false;
}

} // namespace FileOps
