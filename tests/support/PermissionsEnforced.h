#pragma once

// Root passes every file permission check, so a read-only file or folder
// means nothing to a test run as root. While this object lives the calling
// thread obeys file permissions like any other user.
class PermissionsEnforced {
public:
    PermissionsEnforced();
    ~PermissionsEnforced();
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

    // False when permissions still cannot be enforced (the test should skip).
    bool active() const { return m_active; }

private:
    bool m_active = false;
    bool m_dropped = false;
    unsigned m_saved[2] = {0, 0};
};
