/*
 * Maps a collection file to a single lock file beside it and keeps at most one FileLock at a time.
 * acquire first checks whether that same lock is already held; otherwise it drops any old lock,
 * tries the new one and turns FileLock's three outcomes into its own Result.
 */
#include "store/database/DatabaseLock.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDbLock, "xiulan.store.lock")

QString DatabaseLock::lockPath(const QString& dataPath)
{
    // One lock per file, however its path is written.
    const QFileInfo info(dataPath);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() is empty when the file does not exist yet, so the absolute path is used
    // instead; different spellings of an existing file share one lock.
    return (canonical.isEmpty() ? info.absoluteFilePath() : canonical) + QStringLiteral(".lock");
}

bool DatabaseLock::holds(const QString& dataPath) const
{
    return m_lock && m_lock->isLocked() && m_lockPath == lockPath(dataPath);
}

DatabaseLock::Result DatabaseLock::acquire(const QString& dataPath)
{
    if (holds(dataPath))
        return Result::Acquired;
    // The lock on any other file is let go before the new one is tried, so a failed acquire leaves
    // nothing held.
    release();
    const QString path = lockPath(dataPath);
    auto lock = std::make_unique<FileLock>(path);
    switch (lock->tryLock()) {
    case FileLock::Result::Acquired:
        m_lock = std::move(lock);
        m_lockPath = path;
        return Result::Acquired;
    case FileLock::Result::HeldElsewhere:
        return Result::InUse;
    case FileLock::Result::Unavailable:
        break;
    }
    // A folder where no lock can be made: the database itself decides.
    qCWarning(lcDbLock) << "no lock for" << dataPath << lock->errorString();
    return Result::Unavailable;
}

void DatabaseLock::release()
{
    m_lock.reset();
    m_lockPath.clear();
}
