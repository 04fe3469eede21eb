#include "store/FileOps.h"

#include "files/FileError.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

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

    auto move = [error](const QString& from, const QString& to) {
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) ==
            0)
            return true;
        if (error)
            *error = FileError::fromErrno(FileError::Operation::Rename, to).description();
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
