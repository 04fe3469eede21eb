#pragma once

// The administrator gate in front of protected commands.
class AccessGate {
public:
    virtual ~AccessGate() = default;
    // True when the administrator is (now) logged in; asks when not.
    virtual bool pass() = 0;
};
