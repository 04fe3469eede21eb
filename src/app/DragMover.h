#pragma once

#include <QObject>

class QWidget;

// Moves the window when the left mouse button goes down on one of its drag
// areas; other buttons do nothing.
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
};
