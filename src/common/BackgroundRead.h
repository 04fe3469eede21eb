#pragma once

#include "store/model/StoreError.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class Database;

// One long read of the collection on a worker thread with its own read-only
// connection, so the window keeps painting: the collection's own connection
// belongs to the window's thread. A new read stops the one in progress,
// whose answer is then never delivered.
class BackgroundRead : public QObject {
    Q_OBJECT
public:
    // Asked now and then while the read runs; false: stop.
    using KeepGoing = std::function<bool()>;
    // The read; what it returns runs on this object's thread with the read's
    // error (none when it went well), unless the read was stopped.
    using Work = std::function<std::function<void()>(Database& db, const KeepGoing& keepGoing,
                                                     StoreError* error)>;
    // Told on this object's thread when the collection could not be opened.
    using Failed = std::function<void(const StoreError& error)>;

    explicit BackgroundRead(QObject* parent = nullptr);
    ~BackgroundRead() override;

    void start(const QString& databasePath, Work work, Failed failed);
    // Asks the read in progress to stop and waits for it.
    void stop();
    bool isRunning() const { return m_running; }

private:
    void run(QString path, Work work, Failed failed, int generation,
             std::shared_ptr<std::atomic<bool>> stop);

    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_stop;
    int m_generation = 0; // answers of earlier reads still queued are dropped
    bool m_running = false;
};
