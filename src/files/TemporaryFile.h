#pragma once

#include "files/FileError.h"

#include <QString>

#include <sys/types.h>

// A file of ours beside its target while it is written, under a name that
// says whose it is and what it was for: "<target name>.xiulan-k3j9a2.part".
// Removed when dropped unless it was put in place. While the object lives
// the file is locked, so a sweep of a folder tells a temporary that is being
// written from one that a killed run left behind.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates an empty file beside target under a free name; mode as for
    // open(2), narrowed by the umask.
    bool create(const QString& target, mode_t mode, FileError* error);
    bool isOpen() const { return m_fd >= 0; }
    int handle() const { return m_fd; }
    const QString& path() const { return m_path; }
    const QString& target() const { return m_target; }

    bool setMode(mode_t mode, FileError* error);
    // Flushes the content to disk (whoever wrote it, through whichever handle).
    bool sync(FileError* error);
    // Renames the file over the target, then flushes the folder.
    bool replaceTarget(FileError* error);
    // The same without flushing the folder: for many small files, when the
    // caller flushes the whole file system afterwards.
    bool replaceTargetUnflushed(FileError* error);
    // Gives the file the target's name unless something is there, then
    // flushes the folder.
    bool placeWithoutReplacing(FileError* error);
    // Removes the file now (with a journal or log the engine left beside it).
    void remove();

    // True for a name that one of ours has (also its companions).
    static bool isTemporaryName(const QString& fileName);
    // The temporary name for a target name, with the given six-character tag.
    static QString temporaryName(const QString& targetName, const QString& tag);
    // Removes the temporaries of ours in folder that nothing writes any more
    // (a run that was killed left them); never anything else. Returns how
    // many were removed.
    static int removeStale(const QString& folder);

private:
    void close();
    bool replace(FileError* error, bool flushFolder);

    QString m_path;
    QString m_target;
    int m_fd = -1;
};
