/*
 * One logged-in flag. setLoggedIn emits changed only when the value actually flips, so repeated
 * calls with the same value emit nothing.
 */
#pragma once

#include <QObject>

// Whether the administrator has logged in during this run.
class LoginState : public QObject {
    Q_OBJECT
public:
    explicit LoginState(QObject* parent = nullptr) : QObject(parent) {}

    bool isLoggedIn() const { return m_loggedIn; }
    void setLoggedIn(bool loggedIn)
    {
        if (loggedIn == m_loggedIn)
            return;
        m_loggedIn = loggedIn;
        Q_EMIT changed(loggedIn);
    }

Q_SIGNALS:
    void changed(bool loggedIn);

private:
    bool m_loggedIn = false;
};
