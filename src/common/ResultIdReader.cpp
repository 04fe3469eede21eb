#include "common/ResultIdReader.h"

#include "store/Database.h"
#include "store/ResultRows.h"

ResultIdReader::ResultIdReader(QObject* parent) : QObject(parent) {}

ResultIdReader::~ResultIdReader()
{
    // Joined before QObject drops the calls the thread queued to this object.
    stop();
}

void ResultIdReader::stop()
{
    if (m_stop)
        m_stop->store(true);
    if (m_thread.joinable())
        m_thread.join();
    m_stop.reset();
    m_running = false;
    ++m_run;
}

void ResultIdReader::start(const QString& databasePath, const store::SearchCriteria& criteria,
                           const store::ResultSort& sort)
{
    stop();
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_running = true;
    m_thread =
        std::thread(&ResultIdReader::work, this, databasePath, criteria, sort, m_run, m_stop);
}

void ResultIdReader::work(QString path, store::SearchCriteria criteria, store::ResultSort sort,
                          int run, std::shared_ptr<std::atomic<bool>> stop)
{
    StoreError error;
    QVector<qint64> ids;
    if (const std::unique_ptr<Database> db = Database::openReadOnly(path, &error)) {
        ids = ResultRows::ids(
            *db, criteria, sort, ResultRows::All, [&] { return !stop->load(); }, &error);
    }
    if (stop->load())
        return;
    const QString text = error.isError() ? error.description() : QString();
    QMetaObject::invokeMethod(
        this,
        [this, run, text, ids = std::move(ids)] {
            if (run != m_run)
                return;
            m_running = false;
            if (text.isEmpty())
                Q_EMIT finished(ids);
            else
                Q_EMIT failed(text);
        },
        Qt::QueuedConnection);
}
