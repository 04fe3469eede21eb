#include "app/DragMover.h"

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
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_window->windowHandle()) {
            ++m_moves;
            // The platform moves the window until the button is released.
            m_window->windowHandle()->startSystemMove();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
