#pragma once

#include "store/database/FileLock.h"

#include <QObject>

#include <functional>
#include <memory>

class QFileSystemWatcher;

// One running program per user: a lock beside the settings file, which every
// login of the user finds. A lock left by a program that no longer runs is
// taken over; where no lock can be made at all the program starts (the
// collection's own lock then catches a second copy).
//
// A second start asks the first to come to the front by touching a file
// beside the lock, which the first watches: no socket, nothing to connect to.
class SingleInstance {
public:
    // The lock in the folder of the user's settings file.
    SingleInstance();
    explicit SingleInstance(const QString& folder);
    ~SingleInstance();
    bool isFirst() const { return m_first; }

    // The first start: calls raise whenever a later start asks.
    void onRaiseRequested(std::function<void()> raise);
    // A later start: asks the first to come to the front.
    void requestRaise() const;

    static QString defaultFolder();

private:
    QString raisePath() const;

    QString m_folder;
    std::unique_ptr<FileLock> m_lock;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    bool m_first = false;
};
