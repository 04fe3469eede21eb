#pragma once

#include <functional>

class Database;

// Lets the caller stop the statements of a connection while they run: every
// so many engine steps keepGoing is asked, and false stops the running
// statement with an interrupted error (StoreError::isInterrupted). Only for
// reads: a stopped write would be rolled back by the caller's transaction.
// Removed when the watch ends; one watch per connection at a time.
class QueryWatch {
public:
    QueryWatch(Database& db, std::function<bool()> keepGoing);
    ~QueryWatch();
    QueryWatch(const QueryWatch&) = delete;
    QueryWatch& operator=(const QueryWatch&) = delete;

    // True once keepGoing said no.
    bool stopped() const { return m_stopped; }

    // Engine steps between two questions: short enough that a stop is felt
    // at once, long enough to cost nothing measurable.
    static constexpr int Steps = 1000;

private:
    static int onProgress(void* self);

    Database& m_db;
    std::function<bool()> m_keepGoing;
    bool m_stopped = false;
};
