#pragma once

#include "store/database/Database.h"
#include "store/model/SearchCriteria.h"
#include "store/model/StoreError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct TextSnapshot;
struct sqlite3;

// The contains search of a large collection from memory: copies of the text
// columns searched (TextSnapshot), read on a worker thread with its own
// read-only connection, answer a search in one pass over their bytes instead
// of through the text index and a re-check of each candidate row.
//
// A copy is only used while it is known to be current: rows this connection
// wrote since it was read are decided by SQL (Collection reports every
// commit), and a write by another program (PRAGMA data_version) or by this
// connection unreported (its change count) drops the copies, which are then
// read again. Until a copy is there, the search goes through SQL as before.
class TextMemory : public Database::Companion {
public:
    explicit TextMemory(Database& db);
    ~TextMemory() override;
    // The connection's copy, made on first use.
    static TextMemory& of(Database& db);
    // The connection's copy when one was made, else null.
    static TextMemory* existing(const Database& db);
    TextMemory(const TextMemory&) = delete;
    TextMemory& operator=(const TextMemory&) = delete;

    // Smaller collections search fast enough through the index.
    static constexpr qint64 MinRows = 20000;
    // The most text bytes of one copy, and how many copies are kept.
    static constexpr qint64 MaxBytes = qint64(256) << 20;
    static constexpr int MaxColumns = 2;
    // Rows written since the copies were read, decided by SQL, before the
    // copies are read anew.
    static constexpr int MaxPending = 5000;

    // Whether the collection is large enough to hold copies of.
    static bool worthHolding(Database& db);
    // Reads the column on the worker unless it is held or on its way.
    void prepare(const QString& column);
    // True with *ids (in id order) when the copies answer the search exactly
    // as its SQL would; false (no error) when they cannot: SQL must.
    bool search(const store::SearchCriteria& criteria, QVector<qint64>* ids, StoreError* error);
    // The number of live items (del=0) when a copy is held and current; -1
    // when SQL must count.
    qint64 liveCount(StoreError* error);
    // Told when a CollectionWrite begins, and after every commit of one.
    void beginWrite();
    void noteCommitted(const QList<qint64>& items, bool anyItem, bool categories);
    // Waits until the column is held or its read has ended (tests, benchmarks).
    bool waitUntilHeld(const QString& column);
    // Bytes held by the copies.
    std::size_t bytes();

private:
    bool current();
    void forget();
    std::shared_ptr<const TextSnapshot> held(const QString& column);
    void work();
    bool decideBySql(const store::SearchCriteria& criteria, const std::vector<qint64>& rows,
                     std::vector<qint64>* out, StoreError* error);

    Database& m_db;
    const QString m_path;

    // Shared with the worker, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QString> m_queue;
    QString m_reading;
    std::vector<std::shared_ptr<const TextSnapshot>> m_held; // oldest first
    int m_generation = 0;
    bool m_quit = false;
    std::atomic<int> m_liveGeneration{0};
    sqlite3* m_reader = nullptr; // the worker's connection, to interrupt its read
    std::thread m_thread;

    // The connection's thread only.
    qint64 m_dataVersion = -1;     // of m_db when the copies began; -1: none asked for
    qint64 m_changes = 0;          // change count of m_db, all of it accounted for
    std::vector<qint64> m_pending; // ascending
    bool m_behind = false;         // unreported changes before a write
    QStringList m_wanted;
};
