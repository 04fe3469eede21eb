#pragma once

#include <QDateTime>

// Current local time; tests fix it.
class Clock {
public:
    QDateTime now() const { return m_fixed.isValid() ? m_fixed : QDateTime::currentDateTime(); }
    void setFixed(const QDateTime& when) { m_fixed = when; }

private:
    QDateTime m_fixed;
};
