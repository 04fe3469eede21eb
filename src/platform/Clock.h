#pragma once

#include <QDateTime>

// The current local time. The program uses SystemClock; tests set a fixed one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};
