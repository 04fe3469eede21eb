#pragma once

#include <QString>
#include <QTemporaryDir>

// A file system of a few kilobytes (tmpfs) mounted on a temporary folder,
// so that a write runs into a full disk. Mounting needs root; where it
// cannot be done the object is inactive and the test should skip.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool active() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // Fills what is left, so that the next write fails at once.
    bool fill();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
