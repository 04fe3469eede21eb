/*
 * Gives tests thin sqlite3 helpers to build and change collection files without the program's
 * store code. create runs the schema script on a fresh file. exec and scalar each open the file,
 * run one statement with positional binds and close it again, so no handle is kept between calls.
 * createVersionZero turns a fresh file into an older layout and seeds it with rows.
 */
#include "TestDatabase.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// Int and LongLong bind as integers; everything else binds as UTF-8 text, so a null QVariant
// becomes empty text, not NULL. SQLITE_TRANSIENT makes SQLite copy utf8, which is destroyed at the
// end of each pass.
void bindAll(sqlite3_stmt* stmt, const QVariantList& binds)
{
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant& v = binds.at(i);
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        } else {
            const QByteArray utf8 = v.toString().toUtf8();
            sqlite3_bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
    }
}

} // namespace

namespace TestDatabase {

bool create(const QString& path)
{
    QFile schema(QStringLiteral(XIULAN_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    const QByteArray sql = schema.readAll();
    // Any old file is removed so the schema runs on an empty database.
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        // sqlite3_open can return a handle even when it fails, so the handle is closed here too.
        sqlite3_close(db);
        return false;
    }
    const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

bool exec(const QString& path, const QString& sql, const QVariantList& binds)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file fails instead of producing an empty database.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    bool ok = sqlite3_prepare_v2(db, utf8.constData(), -1, &stmt, nullptr) == SQLITE_OK;
    if (ok) {
        bindAll(stmt, binds);
        int rc;
        // Steps past any result rows; success means the statement reached SQLITE_DONE.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        ok = rc == SQLITE_DONE;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok;
}

QVariant scalar(const QString& path, const QString& sql, const QVariantList& binds)
{
    sqlite3* db = nullptr;
    QVariant out;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            bindAll(stmt, binds);
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                // Only the first column of the first row is read: an integer becomes qint64, other
                // non-NULL values become text, and NULL or no row gives an invalid QVariant.
                if (sqlite3_column_type(stmt, 0) == SQLITE_INTEGER)
                    out = qint64(sqlite3_column_int64(stmt, 0));
                else if (sqlite3_column_type(stmt, 0) != SQLITE_NULL)
                    out = QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

bool createVersionZero(const QString& path)
{
    bool ok = create(path);
    // ok && exec short-circuits, so no statement runs after the first failure.
    for (const char* name : {"fl_parent", "cp_live", "cp_ud", "cp_sl", "cp_cat", "cp_gone"})
        ok = ok && exec(path, QStringLiteral("DROP INDEX %1").arg(QLatin1String(name)));
    for (const char* name : {"cp_fts_insert", "cp_fts_delete", "cp_fts_unindex", "cp_fts_reindex"})
        ok = ok && exec(path, QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(name)));
    // Drops the full-text table, the view and the sequence table, sets user_version to 0, then
    // seeds two categories and one dw row.
    for (const char* sql :
         {"DROP TABLE cp_fts", "DROP VIEW cp_grams", "DROP TABLE cp_seq", "PRAGMA user_version = 0",
          "INSERT INTO fl (id, pid, fname) VALUES (1, 1, '钱币'), (2, 2, '瓷器')",
          "INSERT INTO dw (dw0) VALUES ('通宝')"})
        ok = ok && exec(path, QString::fromUtf8(sql));
    for (int i = 1; i <= 3; ++i)
        ok = ok &&
             exec(path,
                  QStringLiteral("INSERT INTO cp (name, sl, f1, ud, fj) VALUES (?, ?, 1, ?, '|')"),
                  {QStringLiteral("藏品%1").arg(i), i,
                   QStringLiteral("2024-0%1-01 08:00:00").arg(i)});
    return ok;
}

} // namespace TestDatabase
