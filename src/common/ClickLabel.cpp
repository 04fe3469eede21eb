/*
 * A label that reports a left click only when the release falls inside it and lies near the press,
 * and reports a hover when the mouse enters it.
 */
#include "common/ClickLabel.h"

#include <QApplication>
#include <QMouseEvent>

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->globalPosition().toPoint();
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that moved startDragDistance or more, measured as a Manhattan distance in global
    // coordinates, counts as a drag and not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        (event->globalPosition().toPoint() - m_pressAt).manhattanLength() <
            QApplication::startDragDistance())
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}

void ClickLabel::enterEvent(QEnterEvent* event)
{
    Q_EMIT hovered();
    QLabel::enterEvent(event);
}
