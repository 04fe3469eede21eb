/*
 * Holds the record set of the last search and walks it. run fetches a new set through
 * store::SearchQuery::run under a QueryWatch, putting the previous set back if the search was
 * stopped. adopt installs a set and derives the count and 1-based number from it, while withdraw
 * drops it; both emit resultsChanged. Navigation moves the set's cursor, adjusts m_number and then
 * calls readCurrent, which loads the item and emits currentChanged. refresh runs the stored
 * criteria again whenever the collection reports changed items.
 */
#include "browse/SearchResults.h"
#include "browse/BrowseLog.h"

#include "store/collection/Collection.h"
#include "store/search/QueryWatch.h"
#include "store/search/RecordSet.h"
#include "store/search/SearchQuery.h"

SearchResults::SearchResults(Collection& collection, QObject* parent)
    : QObject(parent), m_collection(collection)
{
    connect(&m_collection, &Collection::itemsChanged, this, &SearchResults::refresh);
    // The record set reads through the connection: it goes before it closes.
    connect(&m_collection, &Collection::aboutToClose, this, &SearchResults::withdraw);
}

SearchResults::~SearchResults() = default;

SearchResults::Outcome SearchResults::run(const store::SearchCriteria& criteria,
                                          const std::function<bool()>& keepGoing, StoreError* error)
{
    Database* db = m_collection.database();
    if (!db) {
        // With no database, any result on show is dropped before the error is reported.
        withdraw();
        StoreError::notOpen().reportTo(error);
        return Outcome::Failed;
    }
    // What is on show stays at hand until the new result is there: a stopped
    // search shows it again.
    std::unique_ptr<RecordSet> previous = std::move(m_records);
    // While the search runs m_records is null, so views told here see no result.
    if (previous)
        Q_EMIT resultsChanged();

    std::unique_ptr<RecordSet> records;
    StoreError why;
    bool stopped = false;
    {
        // An empty keepGoing becomes one that always says go on. The block ends the watch before
        // the outcome is judged.
        QueryWatch watch(
            *db, keepGoing ? keepGoing : [] { return true; });
        records = store::SearchQuery::run(*db, criteria, &why, ListLimit);
        stopped = watch.stopped();
    }
    // The outcome counts as Stopped only when no set came back; a set that arrived despite a stop
    // is used.
    if (!records && (why.isInterrupted() || stopped)) {
        if (previous) {
            m_records = std::move(previous);
            Q_EMIT resultsChanged();
        }
        return Outcome::Stopped;
    }
    // From here the old result is gone for good: even Failed and Empty leave nothing on show, with
    // the count, the number and the item reset.
    previous.reset();
    m_criteria = criteria;
    m_current = Item();
    m_count = 0;
    m_number = 0;
    if (!records) {
        why.reportTo(error);
        return Outcome::Failed;
    }
    if (records->isEmpty())
        return Outcome::Empty;
    records->moveLast();
    adopt(std::move(records));
    return Outcome::Found;
}

void SearchResults::adopt(std::unique_ptr<RecordSet> records)
{
    m_records = std::move(records);
    m_count = m_records->recordCount();
    // Position is 0-based, so position 4999 gives number 5000.
    m_number = m_records->position() + 1;
    Q_EMIT resultsChanged();
}

void SearchResults::withdraw()
{
    if (!m_records)
        return;
    m_records.reset();
    m_count = 0;
    m_number = 0;
    Q_EMIT resultsChanged();
}

bool SearchResults::isPaged() const
{
    return m_records && m_records->isPaged();
}

QVector<qint64> SearchResults::ids(StoreError* error)
{
    if (!m_records)
        return {};
    return m_records->allIds(error);
}

bool SearchResults::readCurrent(StoreError* error)
{
    if (!m_records) {
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    Item item;
    if (!m_records->readItem(&item, error))
        return false;
    m_current = item;
    Q_EMIT currentChanged();
    return true;
}

bool SearchResults::showItem(qint64 id, StoreError* error)
{
    Database* db = m_collection.database();
    if (!m_records || !db || id <= 0) {
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    // When the item is already read and the cursor is on it, nothing is read again.
    if (m_current.id == id && m_records->currentId() == id)
        return true;
    // A paged set holds only a window of ids: the store says where the row
    // stands, so the right window is read.
    qint64 near = 0;
    if (m_records->isPaged()) {
        StoreError why;
        // A negative position means the row is not in the result, or the store failed; a real
        // error is reported in preference to rowDeleted.
        near = store::SearchQuery::positionOf(*db, m_criteria, id, &why);
        if (near < 0) {
            (why.isError() ? why : StoreError::rowDeleted()).reportTo(error);
            return false;
        }
    }
    // For a set that is not paged, near stays 0.
    if (!m_records->moveToId(id, near)) {
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    m_number = m_records->position() + 1;
    return readCurrent(error);
}

bool SearchResults::previous(StoreError* error)
{
    if (!m_records)
        return false;
    m_records->movePrevious();
    // Going back from row 1 wraps to the last row: with a count of 7 the number becomes 7.
    if (m_records->bof()) {
        m_records->moveLast();
        m_number = m_count;
    } else {
        m_number -= 1;
    }
    return readCurrent(error);
}

bool SearchResults::next(StoreError* error)
{
    if (!m_records)
        return false;
    m_records->moveNext();
    // Going forward past the last row wraps to row 1.
    if (m_records->eof()) {
        m_records->moveFirst();
        m_number = 1;
    } else {
        m_number += 1;
    }
    return readCurrent(error);
}

bool SearchResults::goTo(int number, StoreError* error)
{
    if (!m_records)
        return false;
    m_records->moveFirst();
    m_number = 1;
    // Number 3 moves 2 rows on from the first. A number of 0 or above the count lands on bof or
    // eof, so the cursor stays on row 1 with number 1.
    m_records->move(qint64(number) - 1);
    if (m_records->eof() || m_records->bof())
        m_records->moveFirst();
    else
        m_number = number;
    return readCurrent(error);
}

void SearchResults::refresh()
{
    Database* db = m_collection.database();
    if (!m_records || !db)
        return;
    // Both values are taken before adopt replaces them.
    const qint64 shownId = m_current.id;
    const int shownNumber = m_number;
    StoreError error;
    std::unique_ptr<RecordSet> records =
        store::SearchQuery::run(*db, m_criteria, &error, ListLimit);
    // A re-read that fails or finds nothing drops the result instead of showing stale rows.
    if (!records || records->isEmpty()) {
        if (!records)
            qCWarning(lcBrowse) << "the result could not be read again:" << error.description();
        withdraw();
        return;
    }
    // The item on show stays where it still matches; else the result shows
    // its last row, as a new search does.
    if (shownId == 0 || !records->moveToId(shownId, shownNumber - 1))
        records->moveLast();
    // The old number minus one is passed to moveToId as the hint position. adopt then takes the
    // number from wherever the item now stands.
    adopt(std::move(records));
}
