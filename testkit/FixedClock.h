#pragma once

#include "platform/Clock.h"

// A clock that stands still where the test put it (the system clock until then).
class FixedClock : public Clock {
public:
    QDateTime now() const override
    {
        return m_fixed.isValid() ? m_fixed : QDateTime::currentDateTime();
    }
    void setFixed(const QDateTime& when) { m_fixed = when; }

private:
    QDateTime m_fixed;
};
