#pragma once

#include <QList>
#include <QString>

#include <functional>

class Database;

// The user-named backup of a collection: the database file and the month
// folders of its attachment folder. Nothing here replaces a file with a
// half-written one.
namespace BackupCopy {

struct Progress {
    enum class Stage { Database, Attachments };
    Stage stage = Stage::Database;
    qint64 filesDone = 0;
    qint64 filesTotal = 0;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
};
using ProgressFn = std::function<void(const Progress&)>;

// Copies the open database to target, which must not exist: the engine's
// online backup into a temporary file beside target, "PRAGMA quick_check" on
// the copy, flushed to disk, then put in place under target without ever
// replacing a file found there. On failure nothing is left at target.
bool copyDatabase(Database& source, const QString& target, const ProgressFn& progress,
                  QString* error);

struct FileFailure {
    QString name; // relative to the attachment folder, "YYYYMM\name"
    QString error;
};

struct AttachmentResult {
    QString error; // the step failed as a whole (no attachment folder, ...)
    QList<FileFailure> failures;
    qint64 filesCopied = 0;
    qint64 bytesCopied = 0;
    bool ok() const { return error.isEmpty() && failures.isEmpty(); }
    // The description a user reads; empty when all was copied.
    QString description() const;
};

// Copies every folder inside attachmentFolder with its content into
// destination (created when missing). Files lying directly in
// attachmentFolder are not copied. A file of the same name in destination is
// replaced, through a temporary file, so a failed copy keeps the old one.
// Goes on past a file that fails and lists it.
AttachmentResult copyAttachments(const QString& attachmentFolder, const QString& destination,
                                 const ProgressFn& progress);

// A description of a file system error number, in Chinese with the system's
// own text in brackets.
QString fileErrorText(int errorNumber);

} // namespace BackupCopy
