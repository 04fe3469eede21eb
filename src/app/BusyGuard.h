#pragma once

#include <QPointer>
#include <QWidget>

// Makes the window refuse input while a handler runs. Released before a
// message box is shown, since a disabled window would disable its boxes too.
class BusyGuard {
public:
    explicit BusyGuard(QWidget* window) : m_window(window)
    {
        if (m_window && m_window->isEnabled())
            m_window->setEnabled(false);
        else
            m_window = nullptr;
    }
    ~BusyGuard() { release(); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

    void release()
    {
        if (m_window)
            m_window->setEnabled(true);
        m_window = nullptr;
    }

private:
    QPointer<QWidget> m_window;
};
