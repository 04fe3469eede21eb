#pragma once

#include "store/model/StoreError.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One open collection database. Never creates a file or a table: opening a
// missing file, a file that is not a database, a read-only or locked file or
// one without the three tables fails with a typed error.
//
// Schema versions live in PRAGMA user_version. A collection older than the
// program is brought up step by step when it is opened (SchemaUpgrade), each
// step in its own transaction; a newer one is refused and left untouched.
class Database {
public:
    // done of total steps of a long upgrade (making the search index of a
    // large collection); the caller can show that it is busy.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    static std::unique_ptr<Database> open(const QString& path, StoreError* error,
                                          const Progress& progress = {});
    // Asked once the file has shown itself to be a collection of a version
    // this program reads, before anything is written to it (an upgrade, a
    // repair): false refuses the file untouched, with *error set or left empty.
    using BeforeWrite = std::function<bool(Database& db, int version, StoreError* error)>;
    static std::unique_ptr<Database> open(const QString& path, StoreError* error,
                                          const Progress& progress, const BeforeWrite& beforeWrite);
    // The same, with the error as the text a user reads (StoreError::description).
    static std::unique_ptr<Database> open(const QString& path, QString* error,
                                          const Progress& progress = {});
    // Opens for reading only, for the tools that must change no byte of the
    // collection (exports and the health check from the command line): no
    // upgrade runs, an older version is read as it is, a newer one is refused.
    static std::unique_ptr<Database> openReadOnly(const QString& path, StoreError* error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The schema version this program writes and reads.
    static int currentVersion();
    // The version of this file (after the upgrade that open ran).
    int schemaVersion() const { return m_version; }

    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // Runs one statement without bound values (a fixed text of the program).
    bool exec(const QString& sql, StoreError* error);
    // The id of the row the last INSERT on this connection added.
    qint64 lastInsertId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;
    // True while a transaction is open on this connection.
    bool inTransaction() const;

    // Something kept with the connection while it is open (the search's
    // copies of the texts in memory), made on first use and dropped before
    // the connection closes; companion() is null until then.
    class Companion {
    public:
        virtual ~Companion() = default;
    };
    Companion* companion() const { return m_companion.get(); }
    Companion& companion(const std::function<std::unique_ptr<Companion>()>& make);

    // Progress of the upgrade step that is running (for the steps themselves).
    const Progress& upgradeProgress() const { return m_progress; }

    // Runs "PRAGMA quick_check"; false with the findings when the file is damaged.
    bool quickCheck(QString* error);
    bool quickCheck(StoreError* error);
    // The same, asking goOn now and then: false stops the check, which then
    // fails as interrupted (a check of a large copy takes seconds).
    bool quickCheck(StoreError* error, const std::function<bool()>& goOn);
    // Runs "PRAGMA integrity_check" in full: *findings holds what the engine
    // found ("ok" alone for a sound file). False only when the check itself
    // could not run.
    bool integrityCheck(QStringList* findings, StoreError* error);

private:
    Database(sqlite3* db, const QString& path);
    static std::unique_ptr<Database> openFile(const QString& path, bool readOnly, StoreError* error,
                                              const Progress& progress,
                                              const BeforeWrite& beforeWrite);
    bool readVersion(int* version, StoreError* error);

    sqlite3* m_db = nullptr;
    QString m_path;
    int m_version = 0;
    Progress m_progress;
    std::unique_ptr<Companion> m_companion;
};

// A prepared statement with bound parameters.
class Statement {
public:
    Statement(const Database& db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    void bind(int index, const QVariant& value); // index from 1
    void bindAll(const QVariantList& values);
    // Binds UTF-8 text as it is, without a round trip through QString.
    void bindUtf8(int index, const QByteArray& utf8);
    // True while a row is available; check error() after false.
    bool next();
    bool exec(); // runs to completion
    bool reset();
    // The engine's own text of the last failure; empty when there was none.
    QString error() const { return m_error.text(); }
    // The last failure with its result code and kind.
    const StoreError& storeError() const { return m_error; }
    int resultCode() const { return m_error.code(); }

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    // True when the engine holds the column as an integer (not as text or a real).
    bool isInteger(int column) const;
    qint64 int64(int column) const;
    QString text(int column) const;
    // The engine's text of a column as its bytes, valid until the next step.
    QByteArrayView utf8(int column) const;
    QVariant value(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    StoreError m_error;
};
