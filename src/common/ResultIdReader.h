#pragma once

#include "store/model/SearchCriteria.h"

#include <QObject>
#include <QVector>

class BackgroundRead;

// Reads every id of a result in a chosen order on a worker thread with its
// own read-only connection, so a view beside the main window can show its
// first screen at once and reach any row once the order is known (8 bytes
// a row, never the rows themselves).
class ResultIdReader : public QObject {
    Q_OBJECT
public:
    explicit ResultIdReader(QObject* parent = nullptr);
    ~ResultIdReader() override;

    // Stops the reading in progress (its answer is never announced) and starts anew.
    void start(const QString& databasePath, const store::SearchCriteria& criteria,
               const store::ResultSort& sort);
    // Asks the reading in progress to stop and waits for it.
    void stop();
    bool isRunning() const;

Q_SIGNALS:
    void finished(const QVector<qint64>& ids);
    // The collection could not be read; the text for the user.
    void failed(const QString& error);

private:
    BackgroundRead* m_read;
};
