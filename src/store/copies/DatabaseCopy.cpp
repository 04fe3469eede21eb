#include "store/copies/DatabaseCopy.h"

#include "files/FileKind.h"
#include "files/FileSystem.h"
#include "store/database/Database.h"
#include "store/model/StoreError.h"
#include "store/model/StoreLog.h"

#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another program may be writing the source: wait for it a while.
constexpr int BusyTimeoutMs = 1000;
constexpr int BusyRetries = 20;
constexpr int BusySleepMs = 50;
// Pages per step while progress is shown: about 8 MB with 4 KB pages.
constexpr int StepPages = 2048;

const char* const Companions[] = {"-journal", "-wal", "-shm"};

// The permission bits the copy gets: those of the file it replaces, else
// those of the database it copies.
mode_t wantedMode(const QString& target, const QString& source)
{
    struct stat st;
    if (::stat(FileSystem::encoded(target).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    if (::stat(FileSystem::encoded(source).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return 0600;
}

class Connection {
public:
    Connection() = default;
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool open(const QByteArray& name, int flags, QString* error)
    {
        const int rc =
            sqlite3_open_v2(name.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK)
            return true;
        if (error)
            *error = StoreError::fromEngine(m_db, rc).description();
        return false;
    }
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// The online backup of source into dest. Without progress all pages go in
// one step, so that the copy is one snapshot; waits while a writer holds
// the file.
bool backup(sqlite3* source, sqlite3* dest, const DatabaseCopy::Progress& progress, QString* error)
{
    qint64 pageSize = 4096;
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(source, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            pageSize = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", source, "main");
    if (!b) {
        // The reason is kept on the destination's connection.
        if (error)
            *error = StoreError::fromEngine(dest, sqlite3_errcode(dest)).description();
        return false;
    }
    int rc = SQLITE_OK;
    int busy = 0;
    while (true) {
        rc = sqlite3_backup_step(b, progress ? StepPages : -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++busy > BusyRetries)
                break;
            QThread::msleep(BusySleepMs);
            continue;
        }
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            break;
        if (progress) {
            const qint64 total = sqlite3_backup_pagecount(b);
            if (!progress((total - sqlite3_backup_remaining(b)) * pageSize, total * pageSize) &&
                rc != SQLITE_DONE) {
                rc = SQLITE_INTERRUPT;
                break;
            }
        }
        if (rc == SQLITE_DONE)
            break;
    }
    const int finished = sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE && finished == SQLITE_OK)
        return true;
    if (!error)
        return false;
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_INTERRUPT) {
        *error = StoreError::fromCode(rc, QString::fromUtf8(sqlite3_errstr(rc))).description();
        return false;
    }
    // sqlite3_backup_finish() leaves the failure on the destination's
    // connection; the source's knows nothing of it (its text there would be
    // "not an error").
    *error = StoreError::fromEngine(dest, rc != SQLITE_DONE ? rc : finished).description();
    return false;
}

} // namespace

DatabaseCopy::DatabaseCopy(const QString& source, const QString& target)
    : m_sourcePath(source), m_target(target)
{
}

DatabaseCopy::DatabaseCopy(Database& source, const QString& target)
    : m_sourcePath(source.path()), m_source(&source), m_target(target)
{
}

DatabaseCopy::~DatabaseCopy() = default;

bool DatabaseCopy::copy(const QString& source, const QString& target, QString* error)
{
    DatabaseCopy c(source, target);
    return c.make(error) && c.replaceTarget(error);
}

bool DatabaseCopy::backupInto(const QString& temp, QString* error)
{
    Connection dest;
    if (!dest.open(FileSystem::encoded(temp), SQLITE_OPEN_READWRITE, error))
        return false;
    // The copy is checked and flushed as a whole below and thrown away when
    // anything fails: it needs no journal and no flushes of its own.
    sqlite3_exec(dest.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                 nullptr);
    if (m_source)
        return backup(m_source->handle(), dest.get(), m_progress, error);

    // Never a FIFO or a device: reading one would block or mean nothing.
    FileError kindError;
    const FileError refused = FileKind::of(m_sourcePath, &kindError).refusal(m_sourcePath);
    if (refused.isError() || kindError.isError()) {
        if (error)
            *error = (refused.isError() ? refused : kindError).description();
        return false;
    }
    Connection source;
    QByteArray uri = QUrl::fromLocalFile(m_sourcePath).toEncoded();
    uri += "?mode=rw";
    if (!source.open(uri, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, error))
        return false;
    sqlite3_busy_timeout(source.get(), BusyTimeoutMs);
    return backup(source.get(), dest.get(), m_progress, error);
}

bool DatabaseCopy::make(QString* error)
{
    return makeUnchecked(error) && check(error);
}

bool DatabaseCopy::makeUnchecked(QString* error)
{
    m_made = false;
    m_copied = false;
    const QFileInfo target(m_target);
    // What a copy cut short left there: our temporaries, and the one fixed
    // name that earlier versions used.
    TemporaryFile::removeStale(target.absolutePath());
    const QString older = m_target + QStringLiteral(".part");
    ::unlink(FileSystem::encoded(older).constData());
    for (const char* suffix : Companions)
        ::unlink(FileSystem::encoded(older + QLatin1String(suffix)).constData());

    const mode_t mode = wantedMode(m_target, m_sourcePath);
    FileError fileError;
    // Only the owner can read the copy until it is done; it must stay
    // writable while it is made and checked, even for a read-only target.
    if (!m_temp.create(m_target, 0600, &fileError)) {
        if (error)
            *error = fileError.description();
        return false;
    }
    if (!backupInto(m_temp.path(), error)) {
        qCWarning(lcStore) << "copy of" << m_sourcePath << "failed";
        m_temp.remove();
        return false;
    }
    m_mode = unsigned(mode);
    m_copied = true;
    return true;
}

bool DatabaseCopy::check(QString* error, const GoOn& goOn)
{
    m_made = false;
    if (!m_copied) {
        if (error)
            *error = QStringLiteral("没有可以检查的数据库副本");
        return false;
    }
    m_copied = false;
    // The copy itself must be a sound collection before it takes any name.
    {
        StoreError checkError;
        std::unique_ptr<Database> check = Database::openReadOnly(m_temp.path(), &checkError);
        if (!check || !check->quickCheck(&checkError, goOn)) {
            if (error)
                *error = checkError.description();
            qCWarning(lcStore) << "copy of" << m_sourcePath
                               << "failed the check:" << checkError.text();
            check.reset();
            m_temp.remove();
            return false;
        }
    }
    // Stopped after the check: the flush is not waited for either.
    if (goOn && !goOn()) {
        if (error)
            *error = StoreError::fromCode(SQLITE_INTERRUPT,
                                          QString::fromUtf8(sqlite3_errstr(SQLITE_INTERRUPT)))
                         .description();
        m_temp.remove();
        return false;
    }
    // Reading a copy in WAL mode can leave its log files; the copy is whole without them.
    for (const char* suffix : Companions)
        ::unlink(FileSystem::encoded(m_temp.path() + QLatin1String(suffix)).constData());

    FileError fileError;
    if (!m_temp.setMode(m_mode, &fileError) || !m_temp.sync(&fileError)) {
        if (error)
            *error = fileError.description();
        m_temp.remove();
        return false;
    }
    m_made = true;
    return true;
}

bool DatabaseCopy::replaceTarget(QString* error)
{
    return place(&TemporaryFile::replaceTarget, error);
}

bool DatabaseCopy::placeWithoutReplacing(QString* error)
{
    return place(&TemporaryFile::placeWithoutReplacing, error);
}

bool DatabaseCopy::place(bool (TemporaryFile::*how)(FileError*), QString* error)
{
    if (!m_made) {
        if (error)
            *error = QStringLiteral("没有检查过的数据库副本");
        return false;
    }
    FileError fileError;
    const bool placed = (m_temp.*how)(&fileError);
    if (!placed) {
        if (error)
            *error = fileError.description();
        m_temp.remove();
    }
    m_made = false;
    return placed;
}
