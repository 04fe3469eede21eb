#pragma once

#include "store/FileLock.h"

#include <memory>

// One running program per user: a lock beside the settings file, which every
// login of the user finds. A lock left by a program that no longer runs is
// taken over; where no lock can be made at all the program starts (the
// collection's own lock then catches a second copy).
class SingleInstance {
public:
    // The lock in the folder of the user's settings file.
    SingleInstance();
    explicit SingleInstance(const QString& folder);
    bool isFirst() const { return m_first; }

    static QString defaultFolder();

private:
    std::unique_ptr<FileLock> m_lock;
    bool m_first = false;
};
