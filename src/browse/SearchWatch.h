#pragma once

#include "common/BusyBox.h"

#include <QElapsedTimer>
#include <QObject>

class QProgressDialog;
class QWidget;

// Keeps a long search stoppable. Asked between the engine's steps: for the
// first half second it only says go on; after that a box says the search is
// busy, events are handled now and then, and Esc (or the box's button)
// stops it. Meanwhile the window takes no other input and cannot be closed.
class SearchWatch : public QObject {
    Q_OBJECT
public:
    explicit SearchWatch(QWidget* window);

    // False once the user asked to stop.
    bool keepGoing();
    bool stopRequested() const { return m_busy.stopRequested(); }
    // The busy box while it is shown (for tests and the screen reader).
    QProgressDialog* busyBox() const { return m_busy.box(); }

    static constexpr int QuietMs = 500; // no sign for shorter searches
    static constexpr int PollMs = 30;   // events handled this often afterwards

private:
    QElapsedTimer m_clock;
    qint64 m_lastPoll = 0;
    BusyBox m_busy;
};
