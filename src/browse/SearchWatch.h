#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <memory>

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
    ~SearchWatch() override;

    // False once the user asked to stop.
    bool keepGoing();
    bool stopRequested() const { return m_stop; }
    // The busy box while it is shown (for tests and the screen reader).
    QProgressDialog* busyBox() const { return m_box.get(); }

    static constexpr int QuietMs = 500; // no sign for shorter searches
    static constexpr int PollMs = 30;   // events handled this often afterwards

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showBusy();
    void requestStop();

    QPointer<QWidget> m_window;
    QElapsedTimer m_clock;
    qint64 m_lastPoll = 0;
    bool m_stop = false;
    std::unique_ptr<QProgressDialog> m_box;
};
