#include "store/BackupCopy.h"

#include "store/Database.h"
#include "store/StoreError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pages per backup step: about 8 MB with the usual 4 KB pages, so the
// progress moves often enough without slowing the copy.
constexpr int BackupStepPages = 2048;
// A busy source (another process writing) is waited for this long in all.
constexpr int BusyRetries = 100;
constexpr int BusySleepMs = 20;
// Bytes per kernel copy call; progress is reported after each.
constexpr qint64 CopyChunk = qint64(16) << 20;

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

bool existsOrLink(const QString& path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0;
}

// Creates an empty file under a free temporary name beside target.
QString createTemporary(const QString& target, int* errorNumber)
{
    for (int n = 0; n < 1000; ++n) {
        const QString name =
            target + (n == 0 ? QStringLiteral(".part") : QStringLiteral(".part%1").arg(n));
        const int fd =
            ::open(encoded(name).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) {
            *errorNumber = errno;
            return {};
        }
    }
    *errorNumber = EEXIST;
    return {};
}

bool syncPath(const QString& path, bool directory)
{
    const int fd =
        ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

// Puts temp in place under target without replacing anything found there.
bool placeWithoutReplacing(const QString& temp, const QString& target, int* errorNumber)
{
    const QByteArray from = encoded(temp);
    const QByteArray to = encoded(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        *errorNumber = errno;
        return false;
    }
    // File systems without the no-replace rename: a hard link fails on an
    // existing name just the same.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) {
        *errorNumber = errno;
        return false;
    }
    // Neither (FAT on a memory stick): check, then rename.
    if (existsOrLink(target)) {
        *errorNumber = EEXIST;
        return false;
    }
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    *errorNumber = errno;
    return false;
}

// Removes the temporary copy unless it was put in place.
class TemporaryFile {
public:
    explicit TemporaryFile(QString path) : m_path(std::move(path)) {}
    ~TemporaryFile()
    {
        if (!m_path.isEmpty())
            ::unlink(encoded(m_path).constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const QString& path() const { return m_path; }
    void release() { m_path.clear(); }

private:
    QString m_path;
};

QString engineError(sqlite3* db, int code)
{
    return StoreError::fromEngine(db, code).description();
}

bool runBackup(sqlite3* dst, Database& source, const BackupCopy::ProgressFn& progress,
               QString* error)
{
    qint64 pageSize = 4096;
    {
        Statement s(source, QStringLiteral("PRAGMA page_size"));
        if (s.next())
            pageSize = s.int64(0);
    }
    sqlite3_backup* backup = sqlite3_backup_init(dst, "main", source.handle(), "main");
    if (!backup) {
        *error = engineError(dst, sqlite3_errcode(dst));
        return false;
    }
    BackupCopy::Progress p;
    p.stage = BackupCopy::Progress::Stage::Database;
    p.filesTotal = 1;
    int rc = SQLITE_OK;
    int busy = 0;
    while (true) {
        rc = sqlite3_backup_step(backup, BackupStepPages);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++busy > BusyRetries)
                break;
            sqlite3_sleep(BusySleepMs);
            continue;
        }
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            break;
        if (progress) {
            const qint64 total = sqlite3_backup_pagecount(backup);
            p.bytesTotal = total * pageSize;
            p.bytesDone = (total - sqlite3_backup_remaining(backup)) * pageSize;
            p.filesDone = rc == SQLITE_DONE ? 1 : 0;
            progress(p);
        }
        if (rc == SQLITE_DONE)
            break;
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        // The destination's own failure says more (a full disk, a read-only folder).
        const int own = sqlite3_errcode(dst);
        *error =
            own != SQLITE_OK
                ? engineError(dst, own)
                : StoreError::fromCode(rc, QString::fromUtf8(sqlite3_errstr(rc))).description();
        return false;
    }
    return true;
}

bool quickCheck(sqlite3* db, QString* error)
{
    sqlite3_stmt* stmt = nullptr;
    const int prepared = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (prepared != SQLITE_OK) {
        *error = engineError(db, prepared);
        return false;
    }
    QStringList findings;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        findings.append(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        *error = engineError(db, rc);
        return false;
    }
    if (findings != QStringList{QStringLiteral("ok")}) {
        *error = StoreError::damaged(findings.join(QLatin1Char('\n'))).description();
        return false;
    }
    return true;
}

struct PlannedFile {
    QString source;
    QString target;
    QString name; // "YYYYMM\name"
    qint64 size = 0;
};

// Copies one file through a temporary name in the target's folder.
bool copyFile(const PlannedFile& file, const std::function<void(qint64)>& copied, int* errorNumber)
{
    const int in = ::open(encoded(file.source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *errorNumber = errno;
        return false;
    }
    const QString folder = QFileInfo(file.target).path();
    QString temp;
    int out = -1;
    for (int n = 0; n < 1000 && out < 0; ++n) {
        // Short, so that it fits however long the file's own name is.
        temp = folder + QStringLiteral("/.backup-%1.part").arg(n);
        out = ::open(encoded(temp).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        *errorNumber = errno;
        ::close(in);
        return false;
    }
    bool ok = true;
    bool kernelCopy = true;
    char buffer[1 << 16];
    while (ok) {
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(CopyChunk), 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EBADF)) {
                kernelCopy = false;
                continue;
            }
        } else {
            n = ::read(in, buffer, sizeof buffer);
            if (n > 0) {
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(out, buffer + done, size_t(n - done));
                    if (w < 0) {
                        if (errno == EINTR)
                            continue;
                        n = -1;
                        break;
                    }
                    done += w;
                }
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *errorNumber = errno;
            ok = false;
        } else if (n == 0) {
            break;
        } else if (copied) {
            copied(n);
        }
    }
    ::close(in);
    // A file that replaces one of the same name is on the disk before it does.
    if (ok && existsOrLink(file.target) && ::fdatasync(out) != 0) {
        *errorNumber = errno;
        ok = false;
    }
    if (::close(out) != 0 && ok) {
        *errorNumber = errno;
        ok = false;
    }
    if (ok && ::rename(encoded(temp).constData(), encoded(file.target).constData()) != 0) {
        *errorNumber = errno;
        ok = false;
    }
    if (!ok)
        ::unlink(encoded(temp).constData());
    return ok;
}

} // namespace

namespace BackupCopy {

QString fileErrorText(int errorNumber)
{
    QString what;
    switch (errorNumber) {
    case ENOENT:
        what = QStringLiteral("文件或文件夹不存在");
        break;
    case EACCES:
    case EPERM:
        what = QStringLiteral("没有访问权限");
        break;
    case ENOSPC:
    case EDQUOT:
        what = QStringLiteral("磁盘空间不足");
        break;
    case EROFS:
        what = QStringLiteral("磁盘是只读的");
        break;
    case EEXIST:
        what = QStringLiteral("文件已经存在");
        break;
    case EIO:
        what = QStringLiteral("磁盘读写错误");
        break;
    case ENAMETOOLONG:
        what = QStringLiteral("文件名太长");
        break;
    case ENOTDIR:
        what = QStringLiteral("路径中有一部分不是文件夹");
        break;
    case EISDIR:
        what = QStringLiteral("这是一个文件夹");
        break;
    case EMFILE:
    case ENFILE:
        what = QStringLiteral("打开的文件太多");
        break;
    default:
        what = QStringLiteral("文件操作失败");
        break;
    }
    return QStringLiteral("%1（%2）").arg(what, QString::fromLocal8Bit(std::strerror(errorNumber)));
}

bool copyDatabase(Database& source, const QString& target, const ProgressFn& progress,
                  QString* error)
{
    QString message;
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (existsOrLink(target))
        return fail(fileErrorText(EEXIST));
    int errorNumber = 0;
    TemporaryFile temp(createTemporary(target, &errorNumber));
    if (temp.path().isEmpty())
        return fail(fileErrorText(errorNumber));

    sqlite3* dst = nullptr;
    const int opened = sqlite3_open_v2(encoded(temp.path()).constData(), &dst,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        message = engineError(dst, opened);
        sqlite3_close_v2(dst);
        return fail(message);
    }
    // The copy is checked and flushed as a whole before it is put in place, so
    // it needs no journal and no flushes of its own while it is written.
    sqlite3_exec(dst, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    bool ok = runBackup(dst, source, progress, &message) && quickCheck(dst, &message);
    const int closed = sqlite3_close(dst);
    if (closed != SQLITE_OK) {
        if (ok)
            message = engineError(dst, closed);
        ok = false;
        sqlite3_close_v2(dst);
    }
    if (!ok)
        return fail(message);
    if (!syncPath(temp.path(), false))
        return fail(fileErrorText(errno));
    if (!placeWithoutReplacing(temp.path(), target, &errorNumber))
        return fail(fileErrorText(errorNumber));
    temp.release();
    syncPath(QFileInfo(target).absolutePath(), true);
    return true;
}

QString AttachmentResult::description() const
{
    if (!error.isEmpty())
        return error;
    if (failures.isEmpty())
        return {};
    // The first few by name; the rest counted.
    constexpr int Shown = 10;
    QStringList named;
    for (int i = 0; i < failures.size() && i < Shown; ++i)
        named.append(QStringLiteral("%1——%2").arg(failures.at(i).name, failures.at(i).error));
    QString text = QStringLiteral("有 %1 个附件文件没有复制：").arg(failures.size()) +
                   named.join(QStringLiteral("；"));
    if (failures.size() > Shown)
        text += QStringLiteral("；等");
    return text;
}

AttachmentResult copyAttachments(const QString& attachmentFolder, const QString& destination,
                                 const ProgressFn& progress)
{
    AttachmentResult result;
    const QFileInfo root(attachmentFolder);
    if (!root.isDir()) {
        result.error =
            QStringLiteral("找不到附件文件夹“%1”").arg(QDir::toNativeSeparators(attachmentFolder));
        return result;
    }

    // The plan first, so that the progress knows the totals.
    const QDir::Filters filters =
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    QStringList folders;
    QList<PlannedFile> files;
    qint64 bytesTotal = 0;
    const QFileInfoList top =
        QDir(attachmentFolder)
            .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    const QDir base(attachmentFolder);
    for (const QFileInfo& month : top) {
        if (month.isSymLink())
            continue;
        folders.append(month.fileName());
        QDirIterator it(month.filePath(), filters, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const QString relative = base.relativeFilePath(info.filePath());
            if (info.isDir()) {
                if (!info.isSymLink())
                    folders.append(relative);
                continue;
            }
            if (!info.isFile())
                continue;
            PlannedFile f;
            f.source = info.filePath();
            f.target = destination + QLatin1Char('/') + relative;
            f.name = QString(relative).replace(QLatin1Char('/'), QLatin1Char('\\'));
            f.size = info.size();
            bytesTotal += f.size;
            files.append(f);
        }
    }
    // Parents before their children, whatever order the walk gave.
    std::sort(folders.begin(), folders.end());

    Progress p;
    p.stage = Progress::Stage::Attachments;
    p.filesTotal = files.size();
    p.bytesTotal = bytesTotal;
    if (progress)
        progress(p);

    QDir().mkpath(destination);
    for (const QString& folder : folders)
        QDir().mkpath(destination + QLatin1Char('/') + folder);

    for (const PlannedFile& f : files) {
        const qint64 before = p.bytesDone;
        int errorNumber = 0;
        auto copied = [&](qint64 n) {
            p.bytesDone += n;
            if (progress && f.size > CopyChunk)
                progress(p);
        };
        if (copyFile(f, copied, &errorNumber)) {
            ++result.filesCopied;
            result.bytesCopied += p.bytesDone - before;
        } else {
            result.failures.append({f.name, fileErrorText(errorNumber)});
        }
        // A failed or changed file still counts as done for the progress.
        p.bytesDone = before + f.size;
        ++p.filesDone;
        if (progress)
            progress(p);
    }
    return result;
}

} // namespace BackupCopy
