#pragma once

#include <QLockFile>

#include <memory>

// One running program per user: a lock file in the runtime folder.
class SingleInstance {
public:
    SingleInstance();
    bool isFirst() const { return m_first; }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_first = false;
};
