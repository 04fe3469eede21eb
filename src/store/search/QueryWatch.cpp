/*
 * Installs an SQLite progress handler on the connection that polls keepGoing every Steps engine
 * steps, and removes it when destroyed.
 */
#include "store/search/QueryWatch.h"

#include "store/database/Database.h"

#include <sqlite3.h>

QueryWatch::QueryWatch(Database& db, std::function<bool()> keepGoing)
    : m_db(db), m_keepGoing(std::move(keepGoing))
{
    sqlite3_progress_handler(m_db.handle(), Steps, &QueryWatch::onProgress, this);
}

QueryWatch::~QueryWatch()
{
    sqlite3_progress_handler(m_db.handle(), 0, nullptr, nullptr);
}

int QueryWatch::onProgress(void* self)
{
    auto* watch = static_cast<QueryWatch*>(self);
    // Once stopped, every later statement on the connection is interrupted at once, without asking
    // keepGoing again.
    if (watch->m_stopped)
        return 1;
    if (watch->m_keepGoing && !watch->m_keepGoing()) {
        watch->m_stopped = true;
        return 1;
    }
    return 0;
}
