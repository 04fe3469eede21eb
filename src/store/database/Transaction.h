#pragma once

#include "store/model/StoreError.h"

class Database;

// One write transaction: BEGIN IMMEDIATE on construction, so a second writer
// is found at once instead of halfway through; rolled back when the guard
// leaves its scope uncommitted, also when an exception unwinds it.
//
//     Transaction t(db);
//     if (!t.isActive()) ... t.error() ...
//     ... writes ...
//     if (!t.commit(&error)) ...
//
// Not nested: one guard per connection at a time.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when BEGIN failed (error() tells why) or after commit/rollback.
    bool isActive() const { return m_active; }
    // Why BEGIN failed, or the last commit failure.
    const StoreError& error() const { return m_error; }

    // False with the error when the transaction could not be committed; it
    // is then rolled back (at once, or when the guard goes).
    bool commit(StoreError* error = nullptr);
    void rollback();

private:
    Database& m_db;
    bool m_active = false;
    StoreError m_error;
};
