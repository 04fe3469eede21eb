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
        // A collection on a server:
        ServerUnreachable, // refused, stopped, or the connection dropped
        LoginFailed,       // wrong user or password
        NoServerDatabase,  // the server has no database of that name
        NotAllowed,        // the server role may not do this
        Conflict,          // another cataloguer changed or deleted it since this edit began
        Duplicate,         // a row of that name is there already (a sibling category)
        TimedOut,          // the server did not answer in time; the statement was cancelled
        NotEmpty,          // an upload's target already holds a collection
        BadAddress,        // the server address cannot be read
        FileFailed,        // reading or writing a file beside the database (its text says it all)
        Other,
    };

    StoreError() = default;
    StoreError(Kind kind, int code, const QString& text, int systemErrno = 0);

    // From an engine result code; the text and the system error are read from
    // the connection when there is one.
    static StoreError fromEngine(sqlite3* db, int code);
    static StoreError fromCode(int code, const QString& text, int systemErrno = 0);
    static StoreError rowDeleted();
    static StoreError duplicate();
    // No database is open (a handler ran after a failed switch or reload).
    static StoreError notOpen();
    static StoreError missingTable(const QString& table);
    static StoreError newerVersion(int found, int supported);
    static StoreError damaged(const QString& findings);
    // The path is not a regular file; what it is from FileKind::noun.
    static StoreError notRegularFile(const QString& what);
    // A failure reported by a server: the kind follows the SQLSTATE (the
    // five-character error class), the text is the server's own message.
    static StoreError fromServer(const QString& sqlState, const QString& text);
    static StoreError server(Kind kind, const QString& text);
    // A failed file operation, with FileError::description as the text.
    static StoreError fileFailed(const QString& description, int systemErrno);

    Kind kind() const { return m_kind; }
    int code() const { return m_code; }
    const QString& text() const { return m_text; }
    int systemErrno() const { return m_errno; }
    // The server's SQLSTATE; empty for the file and for failures without one.
    const QString& sqlState() const { return m_sqlState; }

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
    bool isConflict() const { return m_kind == Kind::Conflict; }
    bool isDuplicate() const { return m_kind == Kind::Duplicate; }
    // The connection to the server is lost or was never made: reconnecting may help.
    bool isUnreachable() const { return m_kind == Kind::ServerUnreachable; }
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
    QString m_sqlState;
};
