#pragma once

#include "common/ShownResult.h"
#include "store/model/Item.h"
#include "store/model/SearchCriteria.h"
#include "store/model/StoreError.h"

#include <QObject>

#include <functional>
#include <memory>

class Collection;
class RecordSet;

// The result of the last search: its criteria, its ids, the row on show and
// that row's item. Runs itself again when the collection says items changed,
// staying on the item on show where it still matches.
class SearchResults : public QObject, public ShownResult {
    Q_OBJECT
public:
    enum class Outcome { Found, Empty, Failed, Stopped };

    // Results up to this size hold every id; larger ones are counted and
    // read in windows around the row on show.
    static constexpr int ListLimit = 5000;

    explicit SearchResults(Collection& collection, QObject* parent = nullptr);
    ~SearchResults() override;

    const store::SearchCriteria& criteria() const { return m_criteria; }

    // Runs a search. Found: the new result stands on its last row. Empty or
    // Failed: nothing is on show. Stopped (keepGoing said no): the result on
    // show before stays, on its row.
    Outcome run(const store::SearchCriteria& criteria, const std::function<bool()>& keepGoing,
                StoreError* error);
    void withdraw() override;

    bool isShown() const override { return m_records != nullptr; }
    QVector<qint64> ids(StoreError* error) override;
    int count() const { return m_count; }
    // A large result holds only the ids around the row on show.
    bool isPaged() const;
    // 1-based number of the row on show.
    int number() const { return m_number; }
    // The item on show (read when the row was reached); id 0 when none was read.
    const Item& current() const override { return m_current; }

    // Moves within the result (previous and next wrap around). False when the
    // row could not be read: the number moved, the item on show stays.
    bool previous(StoreError* error);
    bool next(StoreError* error);
    bool goTo(int number, StoreError* error);
    // Puts the item with this id on show within the current result, without
    // searching again (a view beside the main window chose it). False when
    // the result does not hold it or its row could not be read.
    bool showItem(qint64 id, StoreError* error);
    // Reads the row on show again.
    bool readCurrent(StoreError* error);

Q_SIGNALS:
    // A new result, or none, is on show.
    void resultsChanged();
    // Another item (or the same one read again) is on show.
    void currentChanged();

private:
    void refresh();
    void adopt(std::unique_ptr<RecordSet> records);

    Collection& m_collection;
    store::SearchCriteria m_criteria;
    std::unique_ptr<RecordSet> m_records;
    int m_count = 0;
    int m_number = 0;
    Item m_current;
};
