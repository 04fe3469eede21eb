#include "app/DragMover.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

DragMover::DragMover(QWidget* window) : QObject(window), m_window(window) {}

void DragMover::addArea(QWidget* area)
{
    area->installEventFilter(this);
}

bool DragMover::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_window->windowHandle()) {
            m_pressed = true;
            m_pressAt = mouse->globalPosition().toPoint();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        if (!m_pressed)
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_pressed = false;
            break;
        }
        // Handing the window to the platform at the press itself can leave it
        // following the pointer after a tap under some window managers.
        if ((mouse->globalPosition().toPoint() - m_pressAt).manhattanLength() <
            QApplication::startDragDistance())
            return true;
        m_pressed = false;
        if (QWindow* handle = m_window->windowHandle()) {
            ++m_moves;
            // The platform moves the window until the button is released.
            handle->startSystemMove();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_pressed = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
