#pragma once

#include "common/BusyBox.h"
#include "common/BusyGuard.h"

#include <QElapsedTimer>
#include <QObject>

#include <optional>

class QProgressDialog;
class QWidget;

// Keeps a long search stoppable. Asked between the engine's steps: for the
// first half second it only says go on; after that a box says the search is
// busy, events are handled now and then, and Esc (or the box's button)
// stops it. Meanwhile the window is disabled, takes no other input and
// cannot be closed. A shorter search handles no event, so the window stays
// as it is: disabling and enabling it would cost a repaint of all of it
// before the result could be painted.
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
    QWidget* m_window;
    QElapsedTimer m_clock;
    qint64 m_lastPoll = 0;
    // Made before the box, which it would otherwise disable with the window.
    std::optional<BusyGuard> m_windowOff;
    BusyBox m_busy;
};
