#pragma once

#include "store/database/FileLock.h"

#include <memory>

// Holds a collection file for this program while it works on it, through a
// lock file beside it ("<file>.lock"): a second program on the same file is
// told that it is in use, whichever login or settings it runs with.
class DatabaseLock {
public:
    enum class Result { Acquired, InUse, Unavailable };

    // Locks dataPath, letting go of any other file held before. Keeps the
    // lock when it already holds that file.
    Result acquire(const QString& dataPath);
    void release();
    bool holds(const QString& dataPath) const;

    static QString lockPath(const QString& dataPath);

private:
    std::unique_ptr<FileLock> m_lock;
    QString m_lockPath;
};
