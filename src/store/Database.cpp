/*
 * Wraps one SQLite connection and its prepared statements. open turns the path into a read-write
 * URI and refuses a read-only file or one lacking fl, cp or dw. It returns an owning Database
 * whose destructor closes the handle. When a Statement fails to prepare, it records the engine's
 * message and leaves its handle null, so later calls do nothing or return false. The expected use
 * is to call next() until it returns false and then read error().
 */
#include "store/Database.h"

#include <QUrl>

#include <sqlite3.h>

namespace {

// Short, so that a locked file gives an error instead of a hang.
constexpr int BusyTimeoutMs = 250;

// With a handle, this returns that connection's last message. Without one, it returns the generic
// text for rc.
QString engineError(sqlite3* db, int rc)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}

} // namespace

Database::Database(sqlite3* db, const QString& path) : m_db(db), m_path(path) {}

Database::~Database()
{
    // close_v2 defers the real close until statements still open on the handle are finalized.
    sqlite3_close_v2(m_db);
}

std::unique_ptr<Database> Database::open(const QString& path, QString* error)
{
    // Read-write, never create: without mode=rw SQLite would make an empty file.
    QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    uri += "?mode=rw";
    sqlite3* db = nullptr;
    // One thread only uses a connection, so the engine's own locking is dropped.
    const int rc =
        sqlite3_open_v2(uri.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = engineError(db, rc);
        // sqlite3_open_v2 may hand back a handle even when it fails, and that handle must still be
        // closed.
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    // Errors then report only primary result codes.
    sqlite3_extended_result_codes(db, 0);
    std::unique_ptr<Database> out(new Database(db, path));
    // A file that could only be opened read-only is refused. Returning drops out, whose destructor
    // closes the handle.
    if (sqlite3_db_readonly(db, "main") == 1) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY));
        return nullptr;
    }
    // SQLite opens lazily: reading the schema is what finds a file that is
    // not a database or a locked one.
    Statement tables(*out,
                     QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name IN "
                                    "('fl','cp','dw')"));
    QStringList found;
    while (tables.next())
        found.append(tables.text(0));
    if (!tables.error().isEmpty()) {
        if (error)
            *error = tables.error();
        return nullptr;
    }
    // Each of the three tables must be present, and the first one missing is named in the error.
    for (const char* name : {"fl", "cp", "dw"}) {
        if (!found.contains(QLatin1String(name))) {
            if (error)
                *error = QStringLiteral("no such table: %1").arg(QLatin1String(name));
            return nullptr;
        }
    }
    return out;
}

bool Database::quickCheck(QString* error)
{
    Statement check(*this, QStringLiteral("PRAGMA quick_check"));
    QStringList findings;
    while (check.next())
        findings.append(check.text(0));
    if (!check.error().isEmpty()) {
        if (error)
            *error = check.error();
        return false;
    }
    // quick_check returns a single row "ok" for a sound file. Any other rows describe damage and
    // are joined one per line.
    if (findings == QStringList{QStringLiteral("ok")})
        return true;
    if (error)
        *error = findings.join(QLatin1Char('\n'));
    return false;
}

Statement::Statement(const Database& db, const QString& sql) : m_db(db.handle())
{
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) !=
        SQLITE_OK) {
        // On failure m_stmt stays null, which makes every later call on this statement do nothing
        // or return false.
        m_error = engineError(m_db, SQLITE_ERROR);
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
    // Integer and bool types bind as 64-bit integers (true as 1), Double as a real and an invalid
    // QVariant as NULL. Everything else binds as UTF-8 text, which SQLite copies
    // (SQLITE_TRANSIENT) because utf8 goes out of scope at the end of the case.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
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
    // SQLITE_DONE ends the rows without an error. Any other code records the engine's message.
    if (rc != SQLITE_DONE)
        m_error = engineError(m_db, rc);
    return false;
}

bool Statement::exec()
{
    if (!m_stmt)
        return false;
    // Steps through every row and discards it. The result is true only when no error was recorded.
    while (next()) {
    }
    return m_error.isEmpty();
}

bool Statement::reset()
{
    if (!m_stmt)
        return false;
    // Clearing the error lets the statement be reused. sqlite3_reset keeps the existing bindings.
    m_error.clear();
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

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The length comes from column_bytes after column_text, so it is the UTF-8 length. A NULL
    // value gives an empty string.
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

QVariant Statement::value(int column) const
{
    // INTEGER becomes qint64, FLOAT becomes double and NULL becomes an invalid QVariant. Text and
    // blob values go through text().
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
