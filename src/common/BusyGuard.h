#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

// Makes the window refuse input while a handler runs. Released before a
// message box is shown, since a disabled window would disable its boxes too.
// The control that had the focus gets it back.
class BusyGuard {
public:
    explicit BusyGuard(QWidget* window) : m_window(window), m_focus(QApplication::focusWidget())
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
        if (!m_window)
            return;
        m_window->setEnabled(true);
        if (m_focus && m_focus->isEnabled() && m_focus->isVisible() &&
            m_focus->window() == m_window)
            m_focus->setFocus();
        m_window = nullptr;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
};
