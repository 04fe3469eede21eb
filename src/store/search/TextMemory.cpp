/*
 * Keeps in-memory copies of indexed text columns of cp so a contains search can skip SQL. prepare
 * queues a column and starts the worker thread on first need. work reads each queued column
 * through its own read-only connection into a TextSnapshot and keeps at most MaxColumns of them in
 * m_held. search and liveCount use a copy only after current finds neither the data version nor
 * this connection's change count moved unexpectedly; rows committed here since, reported through
 * noteCommitted, sit in m_pending and are checked by SQL. forget bumps the generation, so a read
 * begun earlier is stopped or discarded.
 */
#include "store/search/TextMemory.h"

#include "store/database/Database.h"
#include "store/database/SearchIndex.h"
#include "store/model/FieldTable.h"
#include "store/model/StoreLog.h"
#include "store/search/SearchQuery.h"
#include "store/search/TextSnapshot.h"

#include <sqlite3.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace {

qint64 dataVersionOf(Database& db)
{
    Statement s(db, QStringLiteral("PRAGMA data_version"));
    return s.next() ? s.int64(0) : -2;
}

// Counts row changes made through this connection since it opened, so an unreported write here
// shows as a moved count.
qint64 changesOf(Database& db)
{
    return sqlite3_total_changes64(db.handle());
}

} // namespace

TextMemory::TextMemory(Database& db) : m_db(db), m_path(db.path()) {}

TextMemory& TextMemory::of(Database& db)
{
    return static_cast<TextMemory&>(
        db.companion([&db] { return std::make_unique<TextMemory>(db); }));
}

// Both this and of cast the companion, relying on it being a TextMemory.
TextMemory* TextMemory::existing(const Database& db)
{
    return static_cast<TextMemory*>(db.companion());
}

// Setting m_liveGeneration to -1, a value no generation takes, makes the running read's keep-going
// check fail; join then waits for the worker before the members it uses are destroyed.
TextMemory::~TextMemory()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_liveGeneration = -1;
        // A closing window does not wait for a chunk of rows.
        if (m_reader)
            sqlite3_interrupt(m_reader);
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Uses max(id), so gaps and deleted rows count toward MinRows; an empty table gives NULL and
// false.
bool TextMemory::worthHolding(Database& db)
{
    Statement s(db, QStringLiteral("SELECT max(id) FROM cp"));
    return s.next() && !s.isNull(0) && s.int64(0) >= MinRows;
}

void TextMemory::prepare(const QString& column)
{
    if (!SearchIndex::isIndexed(column))
        return;
    // Below zero means nothing was asked for yet; the baseline is taken on the first prepare only.
    if (m_dataVersion < 0) {
        // Before the worker reads: a later write by anyone is noticed.
        m_dataVersion = dataVersionOf(m_db);
        m_changes = changesOf(m_db);
        m_pending.clear();
    }
    // Kept ordered by last request, dropping the oldest past MaxColumns; forget requeues exactly
    // these.
    m_wanted.removeAll(column);
    m_wanted.append(column);
    while (m_wanted.size() > MaxColumns)
        m_wanted.removeFirst();
    {
        std::lock_guard lock(m_mutex);
        const bool held = std::any_of(m_held.begin(), m_held.end(),
                                      [&](const auto& s) { return s->column == column; });
        // A column held, being read or queued is not queued twice.
        if (held || m_reading == column ||
            std::find(m_queue.begin(), m_queue.end(), column) != m_queue.end())
            return;
        m_queue.push_back(column);
        if (!m_thread.joinable())
            m_thread = std::thread(&TextMemory::work, this);
    }
    m_wake.notify_all();
}

void TextMemory::work()
{
    // Reading copies must not slow the window: this thread yields first.
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
    std::unique_ptr<Database> db;
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit) {
            m_reader = nullptr;
            return;
        }
        const QString column = m_queue.front();
        m_queue.pop_front();
        // The generation taken with the column marks this read: a forget meanwhile fails its
        // keep-going check and discards its result.
        const int generation = m_generation;
        m_reading = column;
        lock.unlock();

        StoreError error;
        std::unique_ptr<TextSnapshot> snap;
        // Opened once and reused; if opening fails it is tried again for the next column.
        if (!db) {
            db = Database::openReadOnly(m_path, &error);
            std::lock_guard readerLock(m_mutex);
            // Published under the lock so forget and the destructor can interrupt the read.
            m_reader = db ? db->handle() : nullptr;
        }
        if (db) {
            snap = TextSnapshot::read(
                *db, column, MaxBytes,
                [this, generation] { return m_liveGeneration.load() == generation; }, &error);
        }
        // An interrupted read logs nothing; a null copy without an error is logged as too large.
        if (!snap && error.isError() && !error.isInterrupted())
            qCWarning(lcStore) << "no copy of" << column << "in memory:" << error.text();
        else if (!snap && !error.isError())
            qCDebug(lcStore) << "the texts of" << column << "are too large to hold";

        lock.lock();
        m_reading.clear();
        // Kept only if no forget came during the read; it replaces an older copy of the column,
        // and the oldest go past MaxColumns.
        if (snap && generation == m_generation && !m_quit) {
            std::erase_if(m_held, [&](const auto& s) { return s->column == column; });
            m_held.push_back(std::move(snap));
            while (int(m_held.size()) > MaxColumns)
                m_held.erase(m_held.begin());
        }
        // Notified even when nothing was kept, so waitUntilHeld sees the read end.
        m_wake.notify_all();
    }
}

// False when the read ended without a copy, or at shutdown.
bool TextMemory::waitUntilHeld(const QString& column)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] {
        return m_quit || (m_reading != column &&
                          std::find(m_queue.begin(), m_queue.end(), column) == m_queue.end());
    });
    return std::any_of(m_held.begin(), m_held.end(),
                       [&](const auto& s) { return s->column == column; });
}

std::size_t TextMemory::bytes()
{
    std::lock_guard lock(m_mutex);
    std::size_t out = 0;
    for (const auto& s : m_held)
        out += s->bytes();
    return out;
}

// The shared pointer keeps the copy alive for a search even if the worker or forget drops it from
// m_held meanwhile.
std::shared_ptr<const TextSnapshot> TextMemory::held(const QString& column)
{
    std::lock_guard lock(m_mutex);
    for (const auto& s : m_held) {
        if (s->column == column)
            return s;
    }
    return nullptr;
}

// A new baseline is taken, since every copy is dropped and read again from here.
void TextMemory::forget()
{
    m_dataVersion = dataVersionOf(m_db);
    m_changes = changesOf(m_db);
    m_pending.clear();
    m_behind = false;
    {
        std::lock_guard lock(m_mutex);
        m_liveGeneration = ++m_generation;
        // The interrupt is sent only while a read is in progress.
        if (m_reader && !m_reading.isEmpty())
            sqlite3_interrupt(m_reader);
        m_held.clear();
        m_queue.clear();
        for (const QString& column : std::as_const(m_wanted))
            m_queue.push_back(column);
    }
    m_wake.notify_all();
}

// E.g. baseline change count 100; a save reported through noteCommitted moves both it and
// m_changes to 104, so this stays current, while an unreported write leaves m_changes at 100 and
// triggers forget. Inside an open transaction the copies are never used.
bool TextMemory::current()
{
    if (m_dataVersion < 0 || m_db.inTransaction())
        return false;
    const qint64 version = dataVersionOf(m_db);
    if (version == -2)
        return false;
    if (version != m_dataVersion || changesOf(m_db) != m_changes) {
        qCDebug(lcStore) << "the collection changed behind the copies in memory; reading again";
        forget();
        return false;
    }
    return true;
}

// A count that moved before this write began was never reported; m_behind makes the next commit
// forget instead.
void TextMemory::beginWrite()
{
    if (m_dataVersion >= 0 && changesOf(m_db) != m_changes)
        m_behind = true;
}

// Written ids are merged into the ascending m_pending without duplicates. anyItem, categories,
// earlier unreported changes or more than MaxPending pending ids forget instead.
void TextMemory::noteCommitted(const QList<qint64>& items, bool anyItem, bool categories)
{
    if (m_dataVersion < 0)
        return;
    if (anyItem || categories || m_behind) {
        m_behind = false;
        forget();
        return;
    }
    for (const qint64 id : items) {
        const auto at = std::lower_bound(m_pending.begin(), m_pending.end(), id);
        if (at == m_pending.end() || *at != id)
            m_pending.insert(at, id);
    }
    if (int(m_pending.size()) > MaxPending) {
        forget();
        return;
    }
    // Adopted only here, so current sees this commit as accounted for.
    m_changes = changesOf(m_db);
}

// Uses build's default aids, without the text index, and one statement reset per id; an id is kept
// when the member query yields a row, so out keeps the order of rows.
bool TextMemory::decideBySql(const store::SearchCriteria& criteria, const std::vector<qint64>& rows,
                             std::vector<qint64>* out, StoreError* error)
{
    if (rows.empty())
        return true;
    // The scan's own condition, row by row.
    const store::SearchQuery q = store::SearchQuery::build(criteria);
    Statement member(m_db, q.memberSql);
    for (const qint64 id : rows) {
        member.reset();
        member.bindAll(QVariantList{id} + q.binds);
        if (member.next())
            out->push_back(id);
        else if (member.storeError().isError()) {
            member.storeError().reportTo(error);
            return false;
        }
    }
    return true;
}

// From the newest copy's live count, each pending id adds 1 if live now and subtracts 1 if live in
// the copy; e.g. liveRows 30000 with one pending row deleted since gives 29999.
qint64 TextMemory::liveCount(StoreError* error)
{
    std::shared_ptr<const TextSnapshot> snap;
    {
        std::lock_guard lock(m_mutex);
        if (m_held.empty())
            return -1;
        snap = m_held.back();
    }
    if (!current())
        return -1;
    // The rows written since the copy: as they were, and as they are now.
    qint64 count = snap->liveRows;
    // A missing row yields no row, and NULL del gives 0; either counts as not live.
    Statement now(m_db, QStringLiteral("SELECT coalesce(del=0, 0) FROM cp WHERE id=?"));
    for (const qint64 id : m_pending) {
        now.reset();
        now.bind(1, id);
        const bool liveNow = now.next() && now.int64(0) != 0;
        if (now.storeError().isError()) {
            now.storeError().reportTo(error);
            return -1;
        }
        count += (liveNow ? 1 : 0) - (snap->wasLive(id) ? 1 : 0);
    }
    return count;
}

// Returns false without error for a missing, numeric or unindexed field, ud or sl order, an empty
// pattern, a stale copy or a column not held.
bool TextMemory::search(const store::SearchCriteria& criteria, QVector<qint64>* ids,
                        StoreError* error)
{
    const Field* field = FieldTable::bySearchIndex(criteria.fieldIndex);
    if (!field || field->isNumber() || !SearchIndex::isIndexed(field->column))
        return false;
    // Other orders stay with SQL, which has their keys.
    if (criteria.orderBy == QLatin1String("ud") || criteria.orderBy == QLatin1String("sl"))
        return false;
    const QByteArray pattern = TextSnapshot::pattern(criteria.keyword);
    if (pattern.isEmpty())
        return false;
    if (!current())
        return false;
    const std::shared_ptr<const TextSnapshot> snap = held(field->column);
    if (!snap)
        return false;

    std::vector<qint64> bySql;
    // std::merge and std::unique need m_pending and odd ascending; the merged list also goes to
    // match.
    std::merge(m_pending.begin(), m_pending.end(), snap->odd.begin(), snap->odd.end(),
               std::back_inserter(bySql));
    bySql.erase(std::unique(bySql.begin(), bySql.end()), bySql.end());

    std::vector<qint64> found;
    // Lower levels count only under a chosen level 1, as in SQL.
    const bool level1 = criteria.f1 > 0;
    snap->match(pattern, criteria.f1, level1 ? criteria.f2 : 0, level1 ? criteria.f3 : 0, bySql,
                &found);
    std::vector<qint64> decided;
    // On an SQL error false is returned with error set and *ids untouched.
    if (!decideBySql(criteria, bySql, &decided, error))
        return false;
    ids->clear();
    ids->reserve(qsizetype(found.size() + decided.size()));
    // found and decided both ascend, so the merge leaves *ids in id order.
    std::merge(found.begin(), found.end(), decided.begin(), decided.end(),
               std::back_inserter(*ids));
    return true;
}
