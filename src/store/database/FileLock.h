#pragma once

#include <QString>

// A lock the kernel holds on a small file for as long as this object holds
// it. It ends with the process however that ends (kill -9, power loss), so
// a file left behind, empty or with any content, never keeps anybody out:
// only a running holder does.
class FileLock {
public:
    enum class Result {
        Acquired,
        HeldElsewhere, // a running program holds it
        Unavailable,   // no lock can be made here (folder not writable, no locks)
    };

    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    Result tryLock();
    // Removes the file and lets go.
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    // Why the last tryLock() gave Unavailable.
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};
