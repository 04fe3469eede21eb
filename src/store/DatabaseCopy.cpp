#include "store/DatabaseCopy.h"

#include "store/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCopy, "xiulan.store.copy")

namespace {

// Another program may be writing the source: wait for it a while.
constexpr int BusyTimeoutMs = 1000;
constexpr int BusyRetries = 20;

const char* const Companions[] = {"-journal", "-wal", "-shm"};

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemError(int err, const QString& path)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(err)), path);
}

void removeWithCompanions(const QString& path)
{
    ::unlink(native(path).constData());
    for (const char* suffix : Companions)
        ::unlink(native(path + QLatin1String(suffix)).constData());
}

bool syncPath(const QString& path, bool folder, QString* error)
{
    const int fd =
        ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0 || ::fsync(fd) != 0) {
        const int err = errno;
        if (error)
            *error = systemError(err, path);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// The permission bits the copy gets: those of the file it replaces, else
// those of the database it copies.
mode_t wantedMode(const QString& target, const QString& source)
{
    struct stat st;
    if (::stat(native(target).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    if (::stat(native(source).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return 0600;
}

class Connection {
public:
    ~Connection() { sqlite3_close_v2(m_db); }
    bool open(const QByteArray& name, int flags)
    {
        return sqlite3_open_v2(name.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) ==
               SQLITE_OK;
    }
    sqlite3* get() const { return m_db; }
    QString error() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                    : QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM));
    }

private:
    sqlite3* m_db = nullptr;
};

// The online backup of source into dest, all pages in one step so that the
// copy is one consistent snapshot; waits while a writer holds the file.
bool backup(sqlite3* source, sqlite3* dest, QString* error)
{
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", source, "main");
    if (!b) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(dest));
        return false;
    }
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt <= BusyRetries; ++attempt) {
        rc = sqlite3_backup_step(b, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        QThread::msleep(50);
    }
    sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE && sqlite3_errcode(dest) == SQLITE_OK)
        return true;
    if (error) {
        if (rc == SQLITE_DONE)
            *error = QString::fromUtf8(sqlite3_errmsg(dest));
        else if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            *error = QString::fromUtf8(sqlite3_errstr(rc));
        else
            *error = QString::fromUtf8(sqlite3_errmsg(source));
    }
    return false;
}

} // namespace

DatabaseCopy::DatabaseCopy(const QString& source, const QString& target)
    : m_source(source), m_target(target), m_temp(target + QStringLiteral(".part"))
{
}

DatabaseCopy::~DatabaseCopy()
{
    removeTemporary();
}

void DatabaseCopy::removeTemporary()
{
    if (!m_temp.isEmpty())
        removeWithCompanions(m_temp);
    m_made = false;
}

bool DatabaseCopy::copy(const QString& source, const QString& target, QString* error)
{
    DatabaseCopy c(source, target);
    return c.make(error) && c.replaceTarget(error);
}

bool DatabaseCopy::make(QString* error)
{
    // A journal left by an earlier copy that was cut short would be played
    // into the new copy: the temporary name starts clean.
    removeTemporary();
    const mode_t mode = wantedMode(m_target, m_source);
    {
        // Only the owner can read the copy until it is done; it must stay
        // writable while it is made and checked, even for a read-only target.
        const int fd =
            ::open(native(m_temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            if (error)
                *error = systemError(err, m_temp);
            return false;
        }
        ::close(fd);
    }

    {
        Connection source;
        // Read-write without create, so that a journal left by a writer that
        // died is rolled back first; a write-protected file opens read-only.
        QByteArray uri = QUrl::fromLocalFile(m_source).toEncoded();
        uri += "?mode=rw";
        if (!source.open(uri, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI)) {
            if (error)
                *error = source.error();
            removeTemporary();
            return false;
        }
        sqlite3_busy_timeout(source.get(), BusyTimeoutMs);
        Connection dest;
        if (!dest.open(native(m_temp), SQLITE_OPEN_READWRITE)) {
            if (error)
                *error = dest.error();
            removeTemporary();
            return false;
        }
        // The copy is flushed as a whole below and thrown away when anything fails.
        sqlite3_exec(dest.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr,
                     nullptr, nullptr);
        if (!backup(source.get(), dest.get(), error)) {
            qCWarning(lcCopy) << "backup of" << m_source << "failed";
            removeTemporary();
            return false;
        }
    }

    // The copy itself must be a sound collection before it replaces anything.
    {
        QString checkError;
        std::unique_ptr<Database> check = Database::open(m_temp, &checkError);
        if (!check || !check->quickCheck(&checkError)) {
            if (error)
                *error = checkError;
            qCWarning(lcCopy) << "copy of" << m_source << "failed the check:" << checkError;
            check.reset();
            removeTemporary();
            return false;
        }
    }
    // Opening a copy in WAL mode leaves nothing behind when it closes cleanly.
    for (const char* suffix : Companions)
        ::unlink(native(m_temp + QLatin1String(suffix)).constData());

    if (::chmod(native(m_temp).constData(), mode) != 0) {
        const int err = errno;
        if (error)
            *error = systemError(err, m_temp);
        removeTemporary();
        return false;
    }
    if (!syncPath(m_temp, false, error)) {
        removeTemporary();
        return false;
    }
    m_made = true;
    return true;
}

bool DatabaseCopy::replaceTarget(QString* error)
{
    if (!m_made) {
        if (error)
            *error = QStringLiteral("no checked copy");
        return false;
    }
    if (std::rename(native(m_temp).constData(), native(m_target).constData()) != 0) {
        const int err = errno;
        if (error)
            *error = systemError(err, m_target);
        removeTemporary();
        return false;
    }
    m_made = false;
    const QString folder = QFileInfo(m_target).absolutePath();
    // The rename is done; a folder that cannot be flushed is only logged.
    QString syncError;
    if (!syncPath(folder, true, &syncError))
        qCWarning(lcCopy) << "cannot flush folder" << syncError;
    return true;
}
