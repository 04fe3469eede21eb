#pragma once

#include <QLabel>
#include <QPixmap>

// The close and minimise images of the title bar: the hover picture while the
// pointer is over it (tag "1"), the pressed picture while the button is down.
// Without a picture the skin's own drawing shows through.
class TitleBarImage : public QLabel {
    Q_OBJECT
public:
    TitleBarImage(const QString& name, const QPixmap& hover, const QPixmap& pressed,
                  QWidget* parent);

    QString tag() const { return m_tag; }
    // Clears the hover picture (the pointer moved over the background).
    void clearHover();

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_hover;
    QPixmap m_pressed;
    QString m_tag;
    QPoint m_pressAt; // global
};
