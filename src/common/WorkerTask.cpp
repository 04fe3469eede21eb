/*
 * Runs a piece of work on a std::thread while the calling thread spins a local event loop behind a
 * BusyBox that keeps input out. A 30 ms timer reads the shared state: it shows the box once
 * quietMs has passed, then feeds it a per-mille value from the TaskControl counters. When the work
 * ends, the worker sets finished and queues a quit to the loop. A stop from the box reaches the
 * work only through TaskControl.
 */
#include "common/WorkerTask.h"

#include "store/model/TaskControl.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

namespace WorkerTask {

bool run(QWidget* window, const BusyBox::Texts& texts,
         const std::function<void(TaskControl&)>& work, int quietMs)
{
    TaskControl control;
    BusyBox box(window, texts);
    box.keepInputOut();
    QObject::connect(&box, &BusyBox::stopRequestedChanged, &box,
                     [&control] { control.requestStop(); });

    QEventLoop loop;
    std::atomic<bool> finished{false};
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(PollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished.load())
            return;
        if (!box.isShown() && clock.elapsed() >= quietMs) {
            // The argument is 1000 when the work reports a total, matching the per-mille values
            // below, and 0 when it reports none.
            box.show(control.total() > 0 ? 1000 : 0);
        }
        const qint64 total = control.total();
        // For example, done 30 of total 120 gives 30 * 1000 / 120 = 250.
        if (total > 0)
            box.setValue(int(control.done() * 1000 / total));
    });

    std::thread worker([&] {
        work(control);
        finished.store(true);
        // Wakes the loop; queued, so it runs there even before the loop starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    poll.start();
    // exec can also return for a quit that is not the worker's, so the loop is entered again until
    // finished is set.
    while (!finished.load())
        loop.exec();
    // The join comes only after the loop, so the captured locals (control, box, loop) outlive
    // every use the thread makes of them.
    worker.join();
    // The result reports only whether a stop was asked, not whether the work itself succeeded.
    return !control.stopRequested();
}

} // namespace WorkerTask
