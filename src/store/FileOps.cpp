#include "store/FileOps.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

namespace FileOps {

bool replaceCopy(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (true) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            if (error)
                *error = in.errorString();
            out.close();
            QFile::remove(temp);
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            if (error)
                *error = out.errorString();
            out.close();
            QFile::remove(temp);
            return false;
        }
    }
    if (!out.flush()) {
        if (error)
            *error = out.errorString();
        out.close();
        QFile::remove(temp);
        return false;
    }
    out.close();
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) !=
        0) {
        if (error)
            *error = systemError();
        QFile::remove(temp);
        return false;
    }
    return true;
}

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
            *error = systemError();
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
