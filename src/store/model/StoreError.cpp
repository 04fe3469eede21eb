/*
 * Turns failures of the embedded engine, of a server and of file operations into one error value
 * with a kind, a code, a text and a system error, and renders it for the user. Engine codes pass
 * through kindOf, which follows the primary result code and looks at the system error or the text
 * only to split a code. fromEngine first reads the text and errno from the connection. Server
 * errors carry code -1 and file errors code -2; description uses these codes to pick the server
 * wording for the kinds both sides share.
 */
#include "store/model/StoreError.h"

#include <sqlite3.h>

#include <cerrno>

namespace {

StoreError::Kind kindOf(int code, const QString& text, int systemErrno)
{
    using Kind = StoreError::Kind;
    switch (code) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return Kind::None;
    case SQLITE_CANTOPEN:
        // Only a denied access turns an open failure into PermissionDenied; ENOENT and the rest
        // stay CannotOpen, which description splits again by errno.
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
    case SQLITE_ERROR:
        // The one case that rests on the text: the engine names a missing table only in its
        // message, as in "no such table: cp", the same form missingTable builds.
        if (text.startsWith(QLatin1String("no such table")))
            return Kind::MissingTable;
        return Kind::Other;
    default:
        return Kind::Other;
    }
}

QString otherText(int code)
{
    // Texts for codes with no kind of their own; description uses them only for Kind::Other with
    // an engine code.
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
    // Strips the extended bits: SQLITE_IOERR_WRITE, which is 778, becomes SQLITE_IOERR, 10.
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
    // Masking here lets callers pass an extended code directly; the code stored is the primary
    // one.
    const int primary = code & 0xff;
    return StoreError(kindOf(primary, text, systemErrno), primary, text, systemErrno);
}

StoreError StoreError::rowDeleted()
{
    // There is no engine text, so description shows the head alone, without brackets.
    return StoreError(Kind::RowDeleted, SQLITE_NOTFOUND, QString());
}

StoreError StoreError::duplicate()
{
    return StoreError(Kind::Duplicate, SQLITE_CONSTRAINT, QString());
}

StoreError StoreError::notOpen()
{
    // The system error stays 0, so description gives the head for a file that cannot be opened,
    // not the one for a missing file.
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
    // The versions are kept apart from the text because description builds this kind's message
    // from them alone and ignores m_text.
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

StoreError StoreError::fromServer(const QString& sqlState, const QString& text)
{
    // The first two characters of a SQLSTATE are its class. Whole classes are tested for
    // connection failures (08), login (28), transaction rollback (40) and internal errors (XX);
    // the other states are matched by full code. So "57P01" gives ServerUnreachable, "57014"
    // TimedOut, "40001" Locked and "XX001" Damaged.
    const QString cls = sqlState.left(2);
    Kind kind = Kind::Other;
    if (cls == QLatin1String("08") || sqlState == QLatin1String("57P01") ||
        sqlState == QLatin1String("57P02") || sqlState == QLatin1String("57P03"))
        kind = Kind::ServerUnreachable; // connection failures, a server shutting down
    else if (cls == QLatin1String("28"))
        kind = Kind::LoginFailed;
    else if (sqlState == QLatin1String("3D000"))
        kind = Kind::NoServerDatabase;
    else if (sqlState == QLatin1String("42501"))
        kind = Kind::NotAllowed;
    else if (sqlState == QLatin1String("57014"))
        kind = Kind::TimedOut;
    else if (cls == QLatin1String("40"))
        kind = Kind::Locked; // serialization failure, deadlock: nothing was written
    else if (sqlState == QLatin1String("53100"))
        kind = Kind::DiskFull;
    else if (sqlState == QLatin1String("42P01"))
        kind = Kind::MissingTable;
    else if (cls == QLatin1String("XX"))
        kind = Kind::Damaged;
    // Code -1 marks a server error for description; the SQLSTATE is kept for sqlState().
    StoreError e(kind, -1, text);
    e.m_sqlState = sqlState;
    return e;
}

StoreError StoreError::server(Kind kind, const QString& text)
{
    // The same code -1, so description picks the server wording.
    return StoreError(kind, -1, text);
}

StoreError StoreError::fileFailed(const QString& description, int systemErrno)
{
    // A full disk becomes DiskFull, whose description puts the file text in brackets after its
    // head; any other failure becomes FileFailed, whose description is that text alone. Code -2
    // keeps file errors apart from engine codes and from server errors (-1).
    return StoreError(systemErrno == ENOSPC ? Kind::DiskFull : Kind::FileFailed, -2, description,
                      systemErrno);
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
    case Kind::FileFailed:
        return m_text;
    case Kind::CannotOpen:
        // ENOENT, an absent file, picks the missing-file head; any other errno, including 0 from
        // notOpen, picks the generic one.
        head = m_errno == ENOENT ? QStringLiteral("找不到数据库文件")
                                 : QStringLiteral("无法打开数据库文件");
        break;
    case Kind::NotADatabase:
        head = QStringLiteral("该文件不是有效的数据库文件");
        break;
    case Kind::Damaged:
        // Code -1 marks a server report. Damage, a lock (worded as another cataloguer's change)
        // and a missing table are then described as happening on the server, not in the file.
        head = m_code == -1 ? QStringLiteral("数据库服务器报告数据已损坏")
                            : QStringLiteral("数据库文件已损坏");
        break;
    case Kind::Locked:
        head = m_code == -1
                   ? QStringLiteral("其他编目员正在修改同一批数据，本次操作没有写入，请稍后重试")
                   : QStringLiteral("数据库文件正被其他程序使用");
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
        head = m_code == -1 ? QStringLiteral("服务器上的数据库还不是藏品数据库（缺少必需的数据表）")
                            : QStringLiteral("数据库文件缺少必需的数据表");
        break;
    case Kind::Interrupted:
        head = QStringLiteral("数据库操作已被中止");
        break;
    case Kind::UnfinishedWrite:
        head = QStringLiteral(
            "数据库文件上次写入时被中断，需要用本程序以可写入的方式打开一次才能完成恢复");
        break;
    case Kind::ServerUnreachable:
        head = QStringLiteral(
            "无法连接数据库服务器，或与服务器的连接已断开；没有写入的内容不会半途留下，"
            "请检查网络和服务器后重新连接");
        break;
    case Kind::LoginFailed:
        head = QStringLiteral("服务器拒绝登录：用户名或密码不正确");
        break;
    case Kind::NoServerDatabase:
        head = QStringLiteral("服务器上没有这个数据库");
        break;
    case Kind::NotAllowed:
        head = QStringLiteral("您在服务器上的角色没有执行此操作的权限，请联系服务器管理员");
        break;
    case Kind::Conflict:
        head = QStringLiteral("其他编目员在您编辑期间已修改或删除了这条记录，为避免覆盖对方的修改，"
                              "本次没有保存");
        break;
    case Kind::Duplicate:
        head = QStringLiteral("同级中已经有相同的名称");
        break;
    case Kind::TimedOut:
        head = QStringLiteral("服务器在规定时间内没有完成操作，操作已取消，没有写入任何内容");
        break;
    case Kind::NotEmpty:
        head = QStringLiteral("目标数据库中已经有藏品数据，只能上传到空的数据库");
        break;
    case Kind::BadAddress:
        head = QStringLiteral("服务器地址的写法不正确，应为 postgresql://用户名@服务器/数据库名");
        break;
    case Kind::Other:
        // Server errors get a generic server head; engine codes go through otherText.
        head = m_code == -1 ? QStringLiteral("数据库服务器报告了错误") : otherText(m_code);
        break;
    }
    if (m_text.isEmpty())
        return head;
    // The engine's or the server's text follows in full-width brackets: missingTable("cp") reads
    // as the file head followed by "（no such table: cp）".
    return head + QStringLiteral("（") + m_text + QStringLiteral("）");
}
