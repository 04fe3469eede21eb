/*
 * Runs the whole-file preview scan on a std::thread and hands its results back to this object's
 * thread through queued calls. stop() raises the shared flag, joins the thread and increments
 * m_run; start() then passes the new number to the thread, so a result queued by an earlier thread
 * carries an older number and is dropped. The thread holds its own pointer to the flag, so the
 * flag stays valid after stop() resets m_stop.
 */
#include "importing/ImportScan.h"

#include "importing/ImportLog.h"
#include "importing/TableSource.h"
#include "store/database/Database.h"

#include <QElapsedTimer>

namespace {

constexpr int ProgressEveryMs = 100; // the window's counter needs no more

} // namespace

ImportScan::ImportScan(QObject* parent) : QObject(parent) {}

ImportScan::~ImportScan()
{
    // Joined before QObject drops the calls the thread queued to this object.
    stop();
}

// Raising the flag makes the scan's progress callback return false; join() waits until the thread
// has left work().
void ImportScan::stop()
{
    if (m_stop)
        m_stop->store(true);
    if (m_thread.joinable())
        m_thread.join();
    m_stop.reset();
    m_running = false;
    ++m_run;
}

void ImportScan::start(const Request& request)
{
    stop();
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_running = true;
    // std::thread copies the request, the run number and the flag pointer into the new thread.
    m_thread = std::thread(&ImportScan::work, this, request, m_run, m_stop);
}

void ImportScan::work(const Request& request, int run, std::shared_ptr<std::atomic<bool>> stop)
{
    StoreError storeError;
    const std::unique_ptr<Database> db = Database::openReadOnly(request.databasePath, &storeError);
    if (!db) {
        const QString text = storeError.description();
        QMetaObject::invokeMethod(
            this,
            [this, run, text] {
                // A result from an older run is dropped, so it can no longer reach the window
                // after a later start() or stop().
                if (run != m_run)
                    return;
                m_running = false;
                Q_EMIT failed(text);
            },
            Qt::QueuedConnection);
        return;
    }
    const std::unique_ptr<TableSource> source = ImportSources::make(request.path, request.choice);
    QElapsedTimer sinceReport;
    sinceReport.start();
    // Called by the scan as it reads. It returns false once the flag is set, and posts at most one
    // row count per ProgressEveryMs.
    const auto progress = [&](qint64 rows, qint64, qint64) {
        if (stop->load())
            return false;
        if (sinceReport.elapsed() >= ProgressEveryMs) {
            sinceReport.restart();
            QMetaObject::invokeMethod(
                this,
                [this, run, rows] {
                    if (run == m_run)
                        Q_EMIT progressed(rows);
                },
                Qt::QueuedConnection);
        }
        return true;
    };
    ImportPreview preview = ImportPreview::scan(*source, request.options, *db, false, progress);
    // A stopped scan posts nothing, since stop() has already cleared m_running.
    if (stop->load()) {
        qCDebug(lcImport) << "check of" << request.path << "stopped";
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, run, preview = std::move(preview)] {
            if (run != m_run)
                return;
            m_running = false;
            Q_EMIT finished(preview);
        },
        Qt::QueuedConnection);
}
