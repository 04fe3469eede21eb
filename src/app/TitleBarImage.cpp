#include "app/TitleBarImage.h"

#include <QApplication>
#include <QMouseEvent>

TitleBarImage::TitleBarImage(const QString& name, const QPixmap& hover, const QPixmap& pressed,
                             QWidget* parent)
    : QLabel(parent), m_hover(hover), m_pressed(pressed)
{
    setObjectName(name);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TitleBarImage::clearHover()
{
    if (m_tag.isEmpty())
        return;
    clear();
    m_tag.clear();
}

void TitleBarImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        setPixmap(m_pressed);
        m_pressAt = event->globalPosition().toPoint();
    }
    // Passed on: the window behind moves itself once the pointer travels.
    QLabel::mousePressEvent(event);
}

void TitleBarImage::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        // With the button held the window decides whether this is a drag.
        event->ignore();
        return;
    }
    if (m_tag.isEmpty()) {
        setPixmap(m_hover);
        m_tag = QStringLiteral("1");
    }
    // Kept here: the window behind would take the move as leaving the image.
    event->accept();
}

void TitleBarImage::mouseReleaseEvent(QMouseEvent* event)
{
    clear();
    m_tag.clear();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        (event->globalPosition().toPoint() - m_pressAt).manhattanLength() <
            QApplication::startDragDistance())
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}

void TitleBarImage::leaveEvent(QEvent* event)
{
    clearHover();
    QLabel::leaveEvent(event);
}
