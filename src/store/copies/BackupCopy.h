#pragma once

#include <QList>
#include <QString>

#include <functional>

class Database;

// The user-named backup of a collection: the database file and the month
// folders of its attachment folder. The database takes its name last, after
// every attachment is whole, so a backup whose database is there is
// complete; what a backup that was cut short left is removed by the next
// one to the same place.
namespace BackupCopy {

struct Progress {
    enum class Stage { Database, Attachments };
    Stage stage = Stage::Database;
    qint64 filesDone = 0;
    qint64 filesTotal = 0;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
};
// Answers whether to go on: false stops the backup.
using ProgressFn = std::function<bool(const Progress&)>;

struct FileFailure {
    QString name; // relative to the attachment folder, "YYYYMM\name"
    QString error;
};

struct AttachmentResult {
    QString error; // the step failed as a whole (no attachment folder, ...)
    QList<FileFailure> failures;
    qint64 filesCopied = 0;
    qint64 bytesCopied = 0;
    bool stopped = false; // the progress asked to stop; the rest was not copied
    bool ok() const { return error.isEmpty() && failures.isEmpty(); }
    // The description a user reads; empty when all was copied.
    QString description() const;
};

struct Result {
    // The database could not be copied or put in place; nothing of this
    // backup is left then.
    QString databaseError;
    // The attachments that could not be copied (the database is in place).
    AttachmentResult attachments;
    // The progress asked to stop: nothing of this backup is left, and
    // databaseError says it was stopped.
    bool stopped = false;
    bool databaseCopied() const { return databaseError.isEmpty(); }
};

// The attachment folder of a backup: target + ".pics".
QString attachmentFolderOf(const QString& target);

// Backs source up to target, which must not exist, and its attachment
// folder to target + ".pics": the database is copied under a temporary
// name; its check and flush run on a thread of their own while the
// attachments are copied and flushed; only when both are done and the check
// passed does the database take the name target (never replacing a file
// found there). A file that fails to copy is listed and the rest go on.
// Progress is told on the calling thread only.
Result run(Database& source, const QString& target, const QString& attachmentFolder,
           const ProgressFn& progress);

// Removes what a backup to target that was cut short left: its attachment
// folder when this program made it and the database never took its name,
// and temporary files of ours. Nothing when target exists.
void removeLeftovers(const QString& target);

// Copies every folder inside attachmentFolder with its content into
// destination (created when missing). Files lying directly in
// attachmentFolder are not copied. A file of the same name in destination is
// replaced, through a temporary file, so a failed copy keeps the old one.
// Goes on past a file that fails and lists it. The copies are on the disk
// when it returns. A stop leaves the files copied so far, each whole.
AttachmentResult copyAttachments(const QString& attachmentFolder, const QString& destination,
                                 const ProgressFn& progress);

} // namespace BackupCopy
