/*
 * Runs ResultRows::ids for the whole result inside a BackgroundRead and turns the outcome into
 * finished or failed. The work function hands back a callable instead of emitting itself, and
 * failures raised by the read itself come through the separate error callback.
 */
#include "common/ResultIdReader.h"

#include "common/BackgroundRead.h"
#include "store/search/ResultRows.h"

ResultIdReader::ResultIdReader(QObject* parent) : QObject(parent), m_read(new BackgroundRead(this))
{
}

ResultIdReader::~ResultIdReader() = default;

void ResultIdReader::stop()
{
    m_read->stop();
}

bool ResultIdReader::isRunning() const
{
    return m_read->isRunning();
}

void ResultIdReader::start(const QString& databasePath, const store::SearchCriteria& criteria,
                           const store::ResultSort& sort)
{
    m_read->start(
        databasePath,
        [this, criteria, sort](Database& db, const BackgroundRead::KeepGoing& keepGoing,
                               StoreError* error) -> std::function<void()> {
            QVector<qint64> ids =
                ResultRows::ids(db, criteria, sort, ResultRows::All, keepGoing, error);
            if (error->isError()) {
                const QString text = error->description();
                // The error text is copied into the callable, which emits failed when
                // BackgroundRead runs it.
                return [this, text] { Q_EMIT failed(text); };
            }
            return [this, ids = std::move(ids)] { Q_EMIT finished(ids); };
        },
        [this](const StoreError& error) { Q_EMIT failed(error.description()); });
}
