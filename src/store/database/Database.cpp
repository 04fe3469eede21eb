#include "store/database/Database.h"

#include "files/FileKind.h"
#include "store/database/SchemaUpgrade.h"
#include "store/database/SearchIndex.h"
#include "store/model/StoreLog.h"

#include <QFile>
#include <QUrl>

#include <sqlite3.h>

#include <cstring>
#include <unistd.h>

namespace {

// Short, so that a locked file gives an error instead of a hang.
constexpr int BusyTimeoutMs = 250;

// A journal that a writer left beside the file when it was killed ("hot")
// can only be rolled back by a connection that may write. A reader that
// must change nothing of the collection lets one such connection roll it
// back first: the file is put back as it was before that write, as any
// program opening it would do. The engine touches only a journal whose
// writer is gone.
void rollBackInterruptedWrite(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    if (::access(QFile::encodeName(path + QStringLiteral("-journal")).constData(), F_OK) != 0 ||
        ::access(file.constData(), W_OK) != 0)
        return;
    QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    uri += "?mode=rw";
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(uri.constData(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(handle, BusyTimeoutMs);
        // The first read finds the journal and rolls it back.
        const int rc =
            sqlite3_exec(handle, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            qCWarning(lcStore) << "the interrupted write to" << path
                               << "was not rolled back:" << sqlite3_errmsg(handle);
    }
    sqlite3_close_v2(handle);
}

} // namespace

Database::Database(sqlite3* db, const QString& path) : m_db(db), m_path(path) {}

Database::~Database()
{
    // Its worker reads through a connection of its own, stopped first.
    m_companion.reset();
    if (sqlite3_close_v2(m_db) != SQLITE_OK)
        qCWarning(lcStore) << "closing" << m_path << "failed:" << sqlite3_errmsg(m_db);
}

Database::Companion& Database::companion(const std::function<std::unique_ptr<Companion>()>& make)
{
    if (!m_companion)
        m_companion = make();
    return *m_companion;
}

int Database::currentVersion()
{
    return SchemaUpgrade::currentVersion();
}

std::unique_ptr<Database> Database::open(const QString& path, QString* error,
                                         const Progress& progress)
{
    StoreError why;
    std::unique_ptr<Database> db = open(path, &why, progress);
    if (!db)
        why.reportTo(error);
    return db;
}

std::unique_ptr<Database> Database::open(const QString& path, StoreError* error,
                                         const Progress& progress)
{
    return openFile(path, false, error, progress, {});
}

std::unique_ptr<Database> Database::open(const QString& path, StoreError* error,
                                         const Progress& progress, const BeforeWrite& beforeWrite)
{
    return openFile(path, false, error, progress, beforeWrite);
}

std::unique_ptr<Database> Database::openReadOnly(const QString& path, StoreError* error)
{
    return openFile(path, true, error, {}, {});
}

std::unique_ptr<Database> Database::openFile(const QString& path, bool readOnly, StoreError* error,
                                             const Progress& progress,
                                             const BeforeWrite& beforeWrite)
{
    // Only a regular file: opening a FIFO blocks for ever, and a folder or a
    // device would only give a puzzling engine error.
    FileError inspect;
    const FileKind kind = FileKind::of(path, &inspect);
    if (inspect.isError()) {
        StoreError::fromCode(SQLITE_CANTOPEN,
                             QString::fromLocal8Bit(std::strerror(inspect.errorNumber())),
                             inspect.errorNumber())
            .reportTo(error);
        return nullptr;
    }
    if (!kind.isRegular() && !kind.isMissing()) {
        StoreError::notRegularFile(kind.noun()).reportTo(error);
        return nullptr;
    }
    if (readOnly)
        rollBackInterruptedWrite(path);

    // Never create: without mode=rw (or ro) SQLite would make an empty file.
    QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    uri += readOnly ? "?mode=ro" : "?mode=rw";
    sqlite3* handle = nullptr;
    // One thread only uses a connection, so the engine's own locking is dropped.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI |
                      SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(uri.constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        StoreError::fromEngine(handle, rc).reportTo(error);
        sqlite3_close_v2(handle);
        return nullptr;
    }
    sqlite3_busy_timeout(handle, BusyTimeoutMs);
    sqlite3_extended_result_codes(handle, 0);
    std::unique_ptr<Database> db(new Database(handle, path));
    // A file the engine could only open read-only: refused, never written to.
    if (!readOnly && sqlite3_db_readonly(handle, "main") == 1) {
        StoreError::fromCode(SQLITE_READONLY, QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)))
            .reportTo(error);
        return nullptr;
    }
    // SQLite opens lazily: reading the schema is what finds a file that is
    // not a database or a locked one.
    Statement tables(*db,
                     QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name IN "
                                    "('fl','cp','dw')"));
    QStringList found;
    while (tables.next())
        found.append(tables.text(0));
    if (tables.storeError().isError()) {
        tables.storeError().reportTo(error);
        return nullptr;
    }
    for (const char* name : {"fl", "cp", "dw"}) {
        if (!found.contains(QLatin1String(name))) {
            StoreError::missingTable(QLatin1String(name)).reportTo(error);
            return nullptr;
        }
    }

    int version = 0;
    if (!db->readVersion(&version, error))
        return nullptr;
    const int current = currentVersion();
    // A newer file (or a number no version of the program writes) is left
    // exactly as it is.
    if (version > current || version < 0) {
        StoreError::newerVersion(version, current).reportTo(error);
        return nullptr;
    }
    if (!readOnly && beforeWrite && !beforeWrite(*db, version, error))
        return nullptr;
    if (version < current && !readOnly) {
        db->m_progress = progress;
        const bool upgraded = SchemaUpgrade::run(*db, version, SchemaUpgrade::steps(), error);
        db->m_progress = nullptr;
        if (!upgraded || !db->readVersion(&version, error))
            return nullptr;
    }
    db->m_version = version;
    // A search index with a piece missing (another program dropped its table
    // or a trigger) or a damaged structure is removed whole: its triggers
    // would make every write of cp fail. The search then scans until the
    // index is rebuilt.
    StoreError indexError;
    if (!readOnly && !SearchIndex::removeIfUnusable(*db, &indexError))
        qCWarning(lcStore) << "removing the broken search index of" << path
                           << "failed:" << indexError.text();
    return db;
}

bool Database::readVersion(int* version, StoreError* error)
{
    Statement s(*this, QStringLiteral("PRAGMA user_version"));
    if (!s.next()) {
        (s.storeError().isError()
             ? s.storeError()
             : StoreError::fromCode(SQLITE_ERROR, QStringLiteral("no version")))
            .reportTo(error);
        return false;
    }
    *version = int(s.int64(0));
    return true;
}

bool Database::exec(const QString& sql, StoreError* error)
{
    Statement s(*this, sql);
    if (s.exec())
        return true;
    s.storeError().reportTo(error);
    return false;
}

qint64 Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

qint64 Database::changes() const
{
    return sqlite3_changes64(m_db);
}

bool Database::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

bool Database::quickCheck(QString* error)
{
    StoreError why;
    if (quickCheck(&why))
        return true;
    why.reportTo(error);
    return false;
}

bool Database::quickCheck(StoreError* error)
{
    return quickCheck(error, {});
}

bool Database::quickCheck(StoreError* error, const std::function<bool()>& goOn)
{
    // Asked every this many engine steps: often enough to stop within a
    // fraction of a second, rarely enough to cost nothing.
    constexpr int StepsPerAsk = 10000;
    auto ask = [](void* asked) -> int {
        return (*static_cast<const std::function<bool()>*>(asked))() ? 0 : 1;
    };
    if (goOn)
        sqlite3_progress_handler(m_db, StepsPerAsk, ask, const_cast<std::function<bool()>*>(&goOn));
    Statement check(*this, QStringLiteral("PRAGMA quick_check"));
    QStringList findings;
    while (check.next())
        findings.append(check.text(0));
    if (goOn)
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    if (check.storeError().isError()) {
        check.storeError().reportTo(error);
        return false;
    }
    if (findings == QStringList{QStringLiteral("ok")})
        return true;
    StoreError::damaged(findings.join(QLatin1Char('\n'))).reportTo(error);
    return false;
}

bool Database::integrityCheck(QStringList* findings, StoreError* error)
{
    Statement check(*this, QStringLiteral("PRAGMA integrity_check"));
    QStringList found;
    while (check.next())
        found.append(check.text(0));
    if (check.storeError().isError() && found.isEmpty()) {
        check.storeError().reportTo(error);
        return false;
    }
    // A damaged file may also stop the check itself partway: that is a finding.
    if (check.storeError().isError())
        found.append(check.storeError().description());
    *findings = found;
    return true;
}

Statement::Statement(const Database& db, const QString& sql) : m_db(db.handle())
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        m_error = StoreError::fromEngine(m_db, rc);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, const QVariant& value)
{
    if (!m_stmt)
        return;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    case QMetaType::UnknownType:
        sqlite3_bind_null(m_stmt, index);
        break;
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

void Statement::bindAll(const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

bool Statement::next()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_error = StoreError::fromEngine(m_db, rc);
    return false;
}

bool Statement::exec()
{
    if (!m_stmt)
        return false;
    while (next()) {
    }
    return !m_error.isError();
}

bool Statement::reset()
{
    if (!m_stmt)
        return false;
    m_error = StoreError();
    sqlite3_reset(m_stmt);
    return true;
}

int Statement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool Statement::isInteger(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QByteArrayView Statement::utf8(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QByteArrayView(data, data ? sqlite3_column_bytes(m_stmt, column) : 0);
}

void Statement::bindUtf8(int index, const QByteArray& utf8)
{
    if (m_stmt)
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(text(column));
    }
}
