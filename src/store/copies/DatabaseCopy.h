#pragma once

#include "files/TemporaryFile.h"

#include <QString>

#include <functional>

class Database;

// A checked copy of a collection database that takes the target's name only
// when it is sound. The engine's online backup makes a consistent snapshot
// (with the transactions still in a -wal file) into a temporary file beside
// the target; the copy must open as a collection and pass
// "PRAGMA quick_check", is flushed to disk, given the permissions of the file
// it replaces (else those of its source), and only then renamed. A failure
// leaves the target as it was. Used by the backup at exit, the restore from
// it and the user's own backups.
class DatabaseCopy {
public:
    // Bytes of the database copied so far, of all; answers whether to go on.
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    // Asked while the copy is checked; false stops the check.
    using GoOn = std::function<bool()>;

    // From a file: opened read-write without create, so that a journal a
    // writer left when it died is rolled back first.
    DatabaseCopy(const QString& source, const QString& target);
    // From the open collection.
    DatabaseCopy(Database& source, const QString& target);
    // Removes a temporary copy that never took the target's name.
    ~DatabaseCopy();
    DatabaseCopy(const DatabaseCopy&) = delete;
    DatabaseCopy& operator=(const DatabaseCopy&) = delete;

    // Shown while the copy is made; copies in steps then (one snapshot
    // otherwise, which another program writing cannot restart).
    void setProgress(const Progress& progress) { m_progress = progress; }

    // Makes and checks the temporary copy; the target is not touched yet.
    bool make(QString* error);
    // make() in two steps, so that the check can run beside other work: the
    // copy first, then check(), which opens a connection of its own and so
    // may run on another thread, while nothing else uses this object. A copy
    // that was stopped or failed its check is removed.
    bool makeUnchecked(QString* error);
    bool check(QString* error, const GoOn& goOn = {});
    // Renames the checked copy over the target and flushes the folder.
    bool replaceTarget(QString* error);
    // Gives the checked copy the target's name unless something took it
    // meanwhile, and flushes the folder.
    bool placeWithoutReplacing(QString* error);

    // make() and replaceTarget() in one.
    static bool copy(const QString& source, const QString& target, QString* error);

    QString temporaryPath() const { return m_temp.path(); }

private:
    // Puts the checked copy in place the given way.
    bool place(bool (TemporaryFile::*how)(FileError*), QString* error);
    bool backupInto(const QString& temp, QString* error);

    QString m_sourcePath;
    Database* m_source = nullptr;
    QString m_target;
    Progress m_progress;
    TemporaryFile m_temp;
    unsigned m_mode = 0600; // the permission bits the checked copy gets
    bool m_copied = false;  // made, not checked yet
    bool m_made = false;    // made and checked
};
