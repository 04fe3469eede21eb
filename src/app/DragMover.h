#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Moves the window when the left mouse button goes down on one of its drag
// areas (or on a label or title-bar picture that passes the press on) and the
// pointer then travels past the platform's drag distance with the button
// held. A quick click never starts a move; other buttons do nothing.
class DragMover : public QObject {
    Q_OBJECT
public:
    explicit DragMover(QWidget* window);
    void addArea(QWidget* area);
    int moveCount() const { return m_moves; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    int m_moves = 0;
    bool m_pressed = false;
    QPoint m_pressAt; // global
};
