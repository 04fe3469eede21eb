#pragma once

#include <QLabel>

// A label that acts on a click (the search bar's shortcut labels, links).
// The press goes on to the area behind, which may move the window; a press
// that became such a drag is no click.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(const QString& text, QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();
    void hovered();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    QPoint m_pressAt; // global
};
