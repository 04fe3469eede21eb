/*
 * Runs one read at a time on a std::thread and queues its answer to this object's thread. A shared
 * stop flag ends a read early, and a generation counter drops the answers of reads that were
 * replaced or stopped.
 */
#include "common/BackgroundRead.h"

#include "store/database/Database.h"

BackgroundRead::BackgroundRead(QObject* parent) : QObject(parent) {}

BackgroundRead::~BackgroundRead()
{
    // Joined before QObject drops the calls the thread queued to this object.
    stop();
}

void BackgroundRead::stop()
{
    if (m_stop)
        m_stop->store(true);
    if (m_thread.joinable())
        m_thread.join();
    m_stop.reset();
    m_running = false;
    // Answers already queued by the joined thread now fail their generation check.
    ++m_generation;
}

void BackgroundRead::start(const QString& databasePath, Work work, Failed failed)
{
    // Joins any earlier read first, so at most one worker exists.
    stop();
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_running = true;
    m_thread = std::thread(&BackgroundRead::run, this, databasePath, std::move(work),
                           std::move(failed), m_generation, m_stop);
}

void BackgroundRead::run(QString path, Work work, Failed failed, int generation,
                         std::shared_ptr<std::atomic<bool>> stop)
{
    StoreError error;
    std::function<void()> answer;
    const std::unique_ptr<Database> db = Database::openReadOnly(path, &error);
    if (db)
        answer = work(
            *db, [&stop] { return !stop->load(); }, &error);
    if (stop->load())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, generation, db = bool(db), error, answer = std::move(answer),
         failed = std::move(failed)] {
            // Example: a read of generation 3 that was stopped finds the counter at 4 and delivers
            // nothing.
            if (generation != m_generation)
                return;
            m_running = false;
            if (!db) {
                if (failed)
                    failed(error);
            } else if (answer) {
                answer();
            }
        },
        Qt::QueuedConnection);
}
