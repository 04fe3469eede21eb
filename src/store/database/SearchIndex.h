#pragma once

#include "store/model/StoreError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Database;

// The text index of the contains search: an FTS5 table over derived texts of
// the item fields, kept current by triggers that live in the file itself, so
// a write made by any program through SQL keeps it exact.
//
// Each text field contributes one token per character position: the hex of
// the two characters that start there (one at the end), after the same
// ASCII-only case folding LIKE uses, behind a letter that names the field.
// A keyword of two or more characters is found through the AND of its
// two-character pieces, a single character through the prefix of its hex.
// The index only narrows the rows down; the search still applies the LIKE
// of the plain scan to them, so its answers are the scan's.
//
// Every piece uses SQLite's own functions only (FTS5, hex, lower, substr,
// json_each): another connection needs nothing registered to write cp.
// The index is never required: without it (or with a piece of it missing)
// the search scans as it always did.
namespace SearchIndex {

enum class State {
    Absent,     // none of it: the search scans
    Ready,      // every piece, as this program makes it
    Incomplete, // some pieces gone or changed: not trusted, to be removed
};

// done of total steps; called between steps of a long fill. Returning false
// stops it: the call fails as Interrupted, and the caller's transaction
// takes back what was done.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// The columns in the index, in order.
const QStringList& columns();
bool isIndexed(const QString& column);

// The statements that make the index on an empty table; schema/schema.sql
// holds the same texts.
const QStringList& definitions();

State state(Database& db, StoreError* error = nullptr);

// Makes the index and fills it from cp. Runs inside the caller's transaction.
bool create(Database& db, const Progress& progress, StoreError* error);
// Removes every piece of the index that is there (none is an error).
bool drop(Database& db, StoreError* error);
// Removes an index that is not whole (so that no trigger refers to a missing
// table) or whose structure is damaged (so that the triggers do not stop
// every write of cp); nothing happens when it is sound or absent.
bool removeIfUnusable(Database& db, StoreError* error);

// Compares the index with the texts it was made from; Damaged when they
// differ or the index itself is damaged. Reads every row.
bool check(Database& db, StoreError* error);
// Writing many rows in one transaction (an import). Every statement that
// fires the triggers makes FTS5 write out its pending terms, which over a
// million single-row statements grows quadratic. So, inside the caller's
// transaction: suspend() takes the triggers off (only where the index is
// whole; *suspended tells), the rows are written, unindex() is called before
// a row that was indexed is changed, and resume() indexes the rows added
// after `after` and the changed ones in bulk, then puts the triggers back.
// Nobody sees the index without its triggers: a rollback restores them.
bool suspend(Database& db, bool* suspended, StoreError* error);
bool unindex(Database& db, qint64 id, StoreError* error);
bool resume(Database& db, qint64 after, const QList<qint64>& changed, const Progress& progress,
            StoreError* error);

// Makes the index anew in one transaction (also where it was absent).
bool rebuild(Database& db, const Progress& progress, StoreError* error);

// The FTS5 query that finds at least every row whose column contains the
// keyword; empty for an empty keyword.
QString matchQuery(const QString& column, const QString& keyword);
// True when the index alone gives exactly the rows LIKE gives: a keyword of
// one or two characters is one token (or one prefix), found where it occurs.
bool answersExactly(const QString& keyword);

} // namespace SearchIndex
