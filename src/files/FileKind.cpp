/*
 * Finds which kind of file a path or a stat mode names, and turns any kind other than a regular
 * file into a FileError. of follows links with stat and returns a default FileKind when that
 * fails. fromMode maps the mode bits, noun gives the kind's Chinese name, and refusal wraps that
 * name with FileError::notRegular.
 */
#include "files/FileKind.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

FileKind FileKind::of(const QString& path, FileError* error)
{
    struct stat st;
    // stat follows symbolic links, so a link is judged by what it points at.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // Missing, or a link that points nowhere: the opening itself says so.
        if (errno != ENOENT && errno != ENOTDIR)
            FileError::fromErrno(FileError::Operation::Inspect, path).reportTo(error);
        return {};
    }
    return fromMode(st.st_mode);
}

FileKind FileKind::fromMode(unsigned mode)
{
    FileKind k;
    // The tests exclude one another; a mode none of them matches becomes Other.
    if (S_ISREG(mode))
        k.m_kind = Kind::Regular;
    else if (S_ISDIR(mode))
        k.m_kind = Kind::Folder;
    else if (S_ISFIFO(mode))
        k.m_kind = Kind::Fifo;
    else if (S_ISSOCK(mode))
        k.m_kind = Kind::Socket;
    else if (S_ISCHR(mode))
        k.m_kind = Kind::CharDevice;
    else if (S_ISBLK(mode))
        k.m_kind = Kind::BlockDevice;
    else
        k.m_kind = Kind::Other;
    return k;
}

QString FileKind::noun() const
{
    switch (m_kind) {
    case Kind::Missing:
    case Kind::Regular:
        return {};
    case Kind::Folder:
        return QStringLiteral("一个文件夹");
    case Kind::Fifo:
        return QStringLiteral("一个命名管道（FIFO）");
    case Kind::Socket:
        return QStringLiteral("一个套接字");
    case Kind::CharDevice:
        return QStringLiteral("一个字符设备");
    case Kind::BlockDevice:
        return QStringLiteral("一个块设备（磁盘）");
    case Kind::Other:
        return QStringLiteral("一个特殊文件");
    }
    return {};
}

FileError FileKind::refusal(const QString& path) const
{
    const QString what = noun();
    // A regular or missing file has no noun, so refusal gives an empty FileError whose isError is
    // false.
    if (what.isEmpty())
        return {};
    return FileError::notRegular(path, what);
}
