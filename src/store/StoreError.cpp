/*
 * Maps SQLite result codes and connection state onto StoreError kinds, and turns an error into the
 * text a user reads. fromEngine reads the message and, after open or file-access failures, the
 * system errno from the connection. fromCode then masks the code to its primary part, and kindOf
 * picks the kind from the code, the errno and the text. Named constructors build the kinds that no
 * result code gives. description puts a fixed head for each kind before the engine's text, and
 * uses otherText for Kind::Other.
 */
#include "store/StoreError.h"

#include <sqlite3.h>

#include <cerrno>

namespace {

// Success codes map to None, so an error built from SQLITE_ROW or SQLITE_DONE is no error. The
// errno refines two codes: CANTOPEN with EACCES becomes PermissionDenied, and IOERR with EROFS
// becomes ReadOnly.
StoreError::Kind kindOf(int code, const QString& text, int systemErrno)
{
    using Kind = StoreError::Kind;
    switch (code) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return Kind::None;
    case SQLITE_CANTOPEN:
        if (systemErrno == EACCES || systemErrno == EPERM)
            return Kind::PermissionDenied;
        return Kind::CannotOpen;
    case SQLITE_NOTADB:
        return Kind::NotADatabase;
    case SQLITE_CORRUPT:
        return Kind::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::Locked;
    case SQLITE_READONLY:
        return Kind::ReadOnly;
    case SQLITE_FULL:
        return Kind::DiskFull;
    case SQLITE_PERM:
        return Kind::PermissionDenied;
    case SQLITE_INTERRUPT:
        return Kind::Interrupted;
    case SQLITE_IOERR:
        // The engine reports a full disk met while writing as an I/O error.
        if (systemErrno == ENOSPC)
            return Kind::DiskFull;
        if (systemErrno == EROFS)
            return Kind::ReadOnly;
        return Kind::Other;
    // A plain SQLITE_ERROR is taken for a missing table only by the prefix of its message.
    case SQLITE_ERROR:
        if (text.startsWith(QLatin1String("no such table")))
            return Kind::MissingTable;
        return Kind::Other;
    default:
        return Kind::Other;
    }
}

// The head for Kind::Other, chosen by primary code; any code not listed shares one general text.
QString otherText(int code)
{
    switch (code) {
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件时出现错误");
    case SQLITE_NOMEM:
        return QStringLiteral("内存不足");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("数据不符合数据库的约束条件");
    case SQLITE_TOOBIG:
        return QStringLiteral("数据太长，超出了数据库允许的大小");
    case SQLITE_MISMATCH:
        return QStringLiteral("数据类型不匹配");
    case SQLITE_NOLFS:
        return QStringLiteral("系统不支持这么大的数据库文件");
    default:
        return QStringLiteral("数据库操作出现错误");
    }
}

} // namespace

StoreError::StoreError(Kind kind, int code, const QString& text, int systemErrno)
    : m_kind(kind), m_code(code), m_text(text), m_errno(systemErrno)
{
}

StoreError StoreError::fromEngine(sqlite3* db, int code)
{
    // Extended codes keep the primary code in the low byte: SQLITE_IOERR_WRITE, 778 (3 << 8 | 10),
    // masks to SQLITE_IOERR, 10.
    const int primary = code & 0xff;
    QString text;
    int systemErrno = 0;
    if (db) {
        // The journal of a write that was cut short, which a connection
        // that may not write cannot roll back: the file is not damaged.
        const int extended = sqlite3_extended_errcode(db);
        if (primary == SQLITE_READONLY &&
            (extended == SQLITE_READONLY_ROLLBACK || extended == SQLITE_READONLY_RECOVERY))
            return StoreError(Kind::UnfinishedWrite, primary,
                              QString::fromUtf8(sqlite3_errmsg(db)));
        text = QString::fromUtf8(sqlite3_errmsg(db));
        // The system error is only current after a failure to open or to read
        // and write the file.
        if (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_FULL)
            systemErrno = sqlite3_system_errno(db);
    }
    // A connection whose last error is not this one (or none) gives the code's own text.
    if (text.isEmpty() || text == QLatin1String("not an error"))
        text = QString::fromUtf8(sqlite3_errstr(primary));
    return fromCode(primary, text, systemErrno);
}

StoreError StoreError::fromCode(int code, const QString& text, int systemErrno)
{
    const int primary = code & 0xff;
    return StoreError(kindOf(primary, text, systemErrno), primary, text, systemErrno);
}

StoreError StoreError::rowDeleted()
{
    // The text is left empty, so description shows the head alone.
    return StoreError(Kind::RowDeleted, SQLITE_NOTFOUND, QString());
}

StoreError StoreError::notOpen()
{
    // Goes through fromCode with errno 0, so the kind is CannotOpen and description uses the
    // could-not-open head, not the not-found one.
    return fromCode(SQLITE_CANTOPEN, QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)));
}

StoreError StoreError::missingTable(const QString& table)
{
    return StoreError(Kind::MissingTable, SQLITE_ERROR,
                      QStringLiteral("no such table: %1").arg(table));
}

StoreError StoreError::newerVersion(int found, int supported)
{
    StoreError e(Kind::NewerVersion, SQLITE_ERROR,
                 QStringLiteral("user_version %1, supported %2").arg(found).arg(supported));
    // The numbers are kept apart from the text, because description builds this kind's message
    // from them alone.
    e.m_found = found;
    e.m_supported = supported;
    return e;
}

StoreError StoreError::damaged(const QString& findings)
{
    return StoreError(Kind::Damaged, SQLITE_CORRUPT, findings);
}

StoreError StoreError::notRegularFile(const QString& what)
{
    return StoreError(Kind::NotRegularFile, SQLITE_CANTOPEN,
                      QStringLiteral("数据库路径指向的不是普通文件，而是%1").arg(what));
}

bool StoreError::isUnusableFile() const
{
    switch (m_kind) {
    case Kind::CannotOpen:
    case Kind::NotADatabase:
    case Kind::Damaged:
    case Kind::MissingTable:
        return true;
    default:
        return false;
    }
}

QString StoreError::description() const
{
    QString head;
    switch (m_kind) {
    case Kind::None:
        return {};
    case Kind::NewerVersion:
        // Its own numbers say it all; the engine has nothing to add.
        return QStringLiteral("此数据库由更新版本的程序创建（版本 %1），本程序（支持版本 %2）"
                              "无法打开它，请使用更新版本的程序。数据库文件没有被改动。")
            .arg(m_found)
            .arg(m_supported);
    case Kind::NotRegularFile:
        // What is there; the engine never saw it.
        return m_text;
    case Kind::CannotOpen:
        // Only an ENOENT, which fromEngine reads after a failed open, picks the not-found head.
        head = m_errno == ENOENT ? QStringLiteral("找不到数据库文件")
                                 : QStringLiteral("无法打开数据库文件");
        break;
    case Kind::NotADatabase:
        head = QStringLiteral("该文件不是有效的数据库文件");
        break;
    case Kind::Damaged:
        head = QStringLiteral("数据库文件已损坏");
        break;
    case Kind::Locked:
        head = QStringLiteral("数据库文件正被其他程序使用");
        break;
    case Kind::ReadOnly:
        head = QStringLiteral("数据库文件是只读的，无法写入数据");
        break;
    case Kind::DiskFull:
        head = QStringLiteral("磁盘空间已满，无法写入数据");
        break;
    case Kind::RowDeleted:
        head = QStringLiteral("该记录已不存在，可能已被删除");
        break;
    case Kind::PermissionDenied:
        head = QStringLiteral("没有访问数据库文件的权限");
        break;
    case Kind::MissingTable:
        head = QStringLiteral("数据库文件缺少必需的数据表");
        break;
    case Kind::Interrupted:
        head = QStringLiteral("数据库操作已被中止");
        break;
    case Kind::UnfinishedWrite:
        head = QStringLiteral(
            "数据库文件上次写入时被中断，需要用本程序以可写入的方式打开一次才能完成恢复");
        break;
    case Kind::Other:
        head = otherText(m_code);
        break;
    }
    // An empty text, as from rowDeleted, gives the head alone; otherwise the engine's text follows
    // in full-width brackets.
    if (m_text.isEmpty())
        return head;
    return head + QStringLiteral("（") + m_text + QStringLiteral("）");
}
