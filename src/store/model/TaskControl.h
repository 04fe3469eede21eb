#pragma once

#include <QtGlobal>

#include <atomic>

// What a piece of work on a worker thread and the thread waiting for it
// share: how far the work has come, and whether it is asked to stop.
class TaskControl {
public:
    void setTotal(qint64 total) { m_total.store(total); }
    void setDone(qint64 done) { m_done.store(done); }
    qint64 total() const { return m_total.load(); }
    qint64 done() const { return m_done.load(); }

    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }

private:
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_done{0};
    std::atomic<bool> m_stop{false};
};
