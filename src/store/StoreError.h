#pragma once

#include <QString>

struct sqlite3;

// A failure of the store: the engine's primary result code (SQLITE_*), the
// engine's own text, and what it means for the user. Locked or busy is never
// taken for damaged: the kind follows the result code, not the text.
class StoreError {
public:
    enum class Kind {
        None,
        CannotOpen,
        NotADatabase,
        Damaged, // SQLITE_CORRUPT, or a failed integrity check
        Locked,  // SQLITE_BUSY, SQLITE_LOCKED
        ReadOnly,
        DiskFull,
        RowDeleted,       // the row is gone (deleted meanwhile, or never there)
        PermissionDenied, // SQLITE_PERM, or EACCES when opening
        MissingTable,
        NewerVersion,
        Interrupted,    // stopped by the user (SQLITE_INTERRUPT)
        NotRegularFile, // a folder, FIFO, device ... where the file should be
        // A write cut short left a journal that only a connection that may
        // write can roll back (SQLITE_READONLY_ROLLBACK, _RECOVERY).
        UnfinishedWrite,
        Other,
    };

    StoreError() = default;
    StoreError(Kind kind, int code, const QString& text, int systemErrno = 0);

    // From an engine result code; the text and the system error are read from
    // the connection when there is one.
    static StoreError fromEngine(sqlite3* db, int code);
    static StoreError fromCode(int code, const QString& text, int systemErrno = 0);
    static StoreError rowDeleted();
    // No database is open (a handler ran after a failed switch or reload).
    static StoreError notOpen();
    static StoreError missingTable(const QString& table);
    static StoreError newerVersion(int found, int supported);
    static StoreError damaged(const QString& findings);
    // The path is not a regular file; what it is from FileKind::noun.
    static StoreError notRegularFile(const QString& what);

    Kind kind() const { return m_kind; }
    int code() const { return m_code; }
    const QString& text() const { return m_text; }
    int systemErrno() const { return m_errno; }

    bool isError() const { return m_kind != Kind::None; }
    bool isLocked() const { return m_kind == Kind::Locked; }
    bool isDamaged() const { return m_kind == Kind::Damaged; }
    bool isNotADatabase() const { return m_kind == Kind::NotADatabase; }
    bool isReadOnly() const { return m_kind == Kind::ReadOnly; }
    bool isDiskFull() const { return m_kind == Kind::DiskFull; }
    bool isRowDeleted() const { return m_kind == Kind::RowDeleted; }
    bool isPermissionDenied() const { return m_kind == Kind::PermissionDenied; }
    bool isMissingTable() const { return m_kind == Kind::MissingTable; }
    bool isNewerVersion() const { return m_kind == Kind::NewerVersion; }
    bool isInterrupted() const { return m_kind == Kind::Interrupted; }
    bool isNotRegularFile() const { return m_kind == Kind::NotRegularFile; }
    bool isUnfinishedWrite() const { return m_kind == Kind::UnfinishedWrite; }
    // The file cannot serve as a collection (cannot be opened, is no
    // database, is damaged or lacks a table): the cases a restore can mend.
    // Never a newer version's file, nor something that is no file at all.
    bool isUnusableFile() const;

    // What the user reads: a Chinese description with the engine's own text
    // in brackets after it; empty when there is no error.
    QString description() const;

    // Writes the error to *out when out is given (the out-parameter idiom).
    void reportTo(StoreError* out) const
    {
        if (out)
            *out = *this;
    }
    void reportTo(QString* out) const
    {
        if (out)
            *out = description();
    }

private:
    Kind m_kind = Kind::None;
    int m_code = 0;
    QString m_text;
    int m_errno = 0;
    int m_found = 0; // versions, for NewerVersion
    int m_supported = 0;
};
