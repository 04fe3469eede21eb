/*
 * Builds the Chinese text of a FileError. description puts an operation phrase with the native
 * path in front of the reason. reason gives the not-a-regular-file noun when one is set; otherwise
 * it uses reasonText, which pairs chineseText's wording for the errno with strerror's text. A
 * default-made FileError has Operation::None, so its description is empty.
 */
#include "files/FileError.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace {

// Several numbers share one wording; for example, EACCES and EPERM both read as no permission. Any
// value not listed, zero included, falls to the general 'file operation failed'.
QString chineseText(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有访问权限");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case EEXIST:
        return QStringLiteral("文件已经存在");
    case EIO:
        return QStringLiteral("磁盘读写错误");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ELOOP:
        return QStringLiteral("符号链接太多或形成了循环");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被其他程序使用");
    case EFBIG:
        return QStringLiteral("文件太大");
    case EXDEV:
        return QStringLiteral("不能跨磁盘移动文件");
    case ENOTEMPTY:
        return QStringLiteral("文件夹不是空的");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("设备不存在");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case EINTR:
    case EAGAIN:
        return QStringLiteral("操作被打断");
    // These four numbers are all read as a network disk that cannot be reached for now.
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case ETIMEDOUT:
        return QStringLiteral("网络磁盘暂时无法访问");
    default:
        return QStringLiteral("文件操作失败");
    }
}

QString operationText(FileError::Operation operation)
{
    using Op = FileError::Operation;
    switch (operation) {
    // None has no phrase and ends in the empty string after the switch. Each other phrase holds %1
    // for the path that description fills in.
    case Op::None:
        break;
    case Op::Open:
        return QStringLiteral("无法打开文件“%1”");
    case Op::Create:
        return QStringLiteral("无法创建文件“%1”");
    case Op::Read:
        return QStringLiteral("无法读取文件“%1”");
    case Op::Write:
        return QStringLiteral("无法写入文件“%1”");
    case Op::Sync:
        return QStringLiteral("无法把文件“%1”写到磁盘上");
    case Op::Rename:
        return QStringLiteral("无法把文件放到“%1”");
    case Op::Remove:
        return QStringLiteral("无法删除“%1”");
    case Op::MakeFolder:
        return QStringLiteral("无法创建文件夹“%1”");
    case Op::SetPermissions:
        return QStringLiteral("无法设置文件“%1”的权限");
    case Op::Inspect:
        return QStringLiteral("无法查看“%1”");
    }
    return {};
}

} // namespace

FileError::FileError(Operation operation, const QString& path, int errorNumber)
    : m_operation(operation), m_path(path), m_errno(errorNumber)
{
}

FileError FileError::fromErrno(Operation operation, const QString& path)
{
    return FileError(operation, path, errno);
}

// Recorded as an Open with errno 0. A non-empty m_what is what marks it, so reason and description
// test isNotRegular before they look at the number.
FileError FileError::notRegular(const QString& path, const QString& what)
{
    FileError e(Operation::Open, path, 0);
    e.m_what = what;
    return e;
}

QString FileError::reason() const
{
    if (isNotRegular())
        return QStringLiteral("不是普通文件，而是") + m_what;
    return reasonText(m_errno);
}

QString FileError::reasonText(int errorNumber)
{
    // Zero gives the general wording alone, with no bracketed system text for a number that is no
    // error.
    if (errorNumber == 0)
        return chineseText(0);
    // strerror's text is decoded from the local 8-bit encoding and placed in full-width brackets
    // after the Chinese wording.
    return QStringLiteral("%1（%2）")
        .arg(chineseText(errorNumber), QString::fromLocal8Bit(std::strerror(errorNumber)));
}

QString FileError::description() const
{
    if (!isError())
        return {};
    // A not-regular error has its own sentence with the path and the noun, and no operation
    // phrase.
    if (isNotRegular())
        return QStringLiteral("“%1”不是普通文件，而是%2")
            .arg(QDir::toNativeSeparators(m_path), m_what);
    // The path uses native separators and is joined to the reason by a full-width colon.
    return operationText(m_operation).arg(QDir::toNativeSeparators(m_path)) + QStringLiteral("：") +
           reason();
}
