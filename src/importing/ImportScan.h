#pragma once

#include "importing/ImportOptions.h"
#include "importing/ImportPreview.h"
#include "importing/ImportSources.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>

// The whole-file check behind the import window, on a worker thread with its
// own reader and its own read-only connection: the collection's connection
// belongs to the window's thread.
class ImportScan : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString path;
        ImportSources::Choice choice;
        ImportOptions options;
        QString databasePath;
    };

    explicit ImportScan(QObject* parent = nullptr);
    ~ImportScan() override;

    // Stops the check in progress (its result is never announced) and starts anew.
    void start(const Request& request);
    // Asks the check in progress to stop and waits for it.
    void stop();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void progressed(qint64 rows);
    void finished(const ImportPreview& preview);
    // The collection could not be opened for reading.
    void failed(const QString& error);

private:
    void work(const Request& request, int run, std::shared_ptr<std::atomic<bool>> stop);

    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_stop;
    int m_run = 0; // results of earlier runs still queued are dropped
    bool m_running = false;
};
