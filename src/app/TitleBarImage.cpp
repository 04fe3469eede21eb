#include "app/TitleBarImage.h"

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
    if (event->button() == Qt::LeftButton)
        setPixmap(m_pressed);
    QLabel::mousePressEvent(event);
}

void TitleBarImage::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tag.isEmpty() && !(event->buttons() & Qt::LeftButton)) {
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}

void TitleBarImage::leaveEvent(QEvent* event)
{
    clearHover();
    QLabel::leaveEvent(event);
}
