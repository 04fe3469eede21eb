/*
 * Reads a search's result over cp for the side views. ids builds the search's id query with
 * SearchQuery::build and runs it, with a LIMIT when one is asked. count runs the matching count
 * query. read fetches chosen columns for a list of ids in batches. ids and count first try with
 * the aids the open file offers; if that fails while the text index was in use, with an error that
 * is neither locked nor interrupted, they rebuild the query without the index and try once more.
 */
#include "store/search/ResultRows.h"

#include "store/database/Database.h"
#include "store/model/FieldTable.h"
#include "store/model/StoreLog.h"
#include "store/search/QueryWatch.h"
#include "store/search/SearchQuery.h"

#include <optional>

namespace ResultRows {

namespace {

// Appends " LIMIT ?" only when limit is 0 or more, so All (-1) reads every id; e.g. limit 50 binds
// q.binds followed by 50. On a statement error out is emptied, so a false return never leaves
// partial ids.
bool readIds(Database& db, const store::SearchQuery& q, int limit, QVector<qint64>* out,
             StoreError* error)
{
    out->clear();
    QString sql = q.sql;
    QVariantList binds = q.binds;
    if (limit >= 0) {
        sql += QStringLiteral(" LIMIT ?");
        binds.append(limit);
    }
    Statement s(db, sql);
    s.bindAll(binds);
    while (s.next())
        out->append(s.int64(0));
    if (s.storeError().isError()) {
        out->clear();
        s.storeError().reportTo(error);
        return false;
    }
    return true;
}

} // namespace

QVector<qint64> ids(Database& db, const store::SearchCriteria& criteria,
                    const store::ResultSort& sort, int limit,
                    const std::function<bool()>& keepGoing, StoreError* error)
{
    // Held until return, so the watch covers both the indexed attempt and the scan; without
    // keepGoing none is made.
    std::optional<QueryWatch> watch;
    if (keepGoing)
        watch.emplace(db, keepGoing);
    store::SearchAids aids = store::SearchQuery::aidsOf(db);
    QVector<qint64> out;
    StoreError why;
    if (readIds(db, store::SearchQuery::build(criteria, aids, sort), limit, &out, &why))
        return out;
    // Only an index-backed query is retried, and locked or interrupted errors go to the caller as
    // they are.
    if (aids.textIndex && !why.isLocked() && !why.isInterrupted()) {
        qCWarning(lcStore) << "the search index failed, scanning instead:" << why.text();
        aids.textIndex = false;
        // Cleared so only the second attempt's outcome is reported.
        why = StoreError();
        if (readIds(db, store::SearchQuery::build(criteria, aids, sort), limit, &out, &why))
            return out;
    }
    why.reportTo(error);
    return {};
}

// The same fallback as ids, written as a loop: once aids.textIndex is false, a second failure
// leaves through reportTo.
qint64 count(Database& db, const store::SearchCriteria& criteria, StoreError* error)
{
    store::SearchAids aids = store::SearchQuery::aidsOf(db);
    for (;;) {
        const store::SearchQuery q = store::SearchQuery::build(criteria, aids);
        Statement s(db, q.countSql);
        s.bindAll(q.binds);
        const bool counted = s.next();
        if (counted && !s.storeError().isError())
            return s.int64(0);
        StoreError why = s.storeError();
        // A statement that yields no row and no error still fails, with a generic error, so the
        // index is given up and the caller sees why.
        if (!why.isError())
            why = StoreError(StoreError::Kind::Other, 0, QStringLiteral("no count"));
        if (aids.textIndex && !why.isLocked() && !why.isInterrupted()) {
            qCWarning(lcStore) << "the search index failed, scanning instead:" << why.text();
            aids.textIndex = false;
            continue;
        }
        why.reportTo(error);
        // 0 on failure; only error tells it apart from an empty result.
        return 0;
    }
}

// Every column is checked against the field table before any query. Ids are then read in batches
// of up to Piece, one IN (?,...) statement each; e.g. 1200 ids give batches of 500, 500 and 200.
// Each value list follows the order of columns, with id read from index 0 and left out. A
// duplicate id yields one entry.
QHash<qint64, QVariantList> read(Database& db, const QVector<qint64>& ids,
                                 const QStringList& columns, StoreError* error)
{
    QHash<qint64, QVariantList> rows;
    // Empty input gives an empty hash and no error.
    if (ids.isEmpty() || columns.isEmpty())
        return rows;
    QStringList names;
    for (const QString& column : columns) {
        // Only the field table names a column, never a caller's text.
        const Field* field = FieldTable::byColumn(column);
        // One unknown column refuses the whole call.
        if (!field) {
            StoreError(StoreError::Kind::Other, 0, QStringLiteral("no such column: %1").arg(column))
                .reportTo(error);
            return {};
        }
        names.append(field->column);
    }
    // Bound in pieces well under the engine's limit of variables.
    constexpr int Piece = 500;
    rows.reserve(ids.size());
    for (int start = 0; start < ids.size(); start += Piece) {
        const int n = std::min<int>(Piece, ids.size() - start);
        QStringList marks(n, QStringLiteral("?"));
        Statement s(db, QStringLiteral("SELECT id, %1 FROM cp WHERE id IN (%2)")
                            .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        QVariantList binds;
        binds.reserve(n);
        for (int i = 0; i < n; ++i)
            binds.append(ids.at(start + i));
        s.bindAll(binds);
        while (s.next()) {
            QVariantList values;
            values.reserve(names.size());
            for (int c = 0; c < names.size(); ++c)
                values.append(s.value(c + 1));
            rows.insert(s.int64(0), values);
        }
        // An error in any batch also drops the rows of the batches read before it.
        if (s.storeError().isError()) {
            s.storeError().reportTo(error);
            return {};
        }
    }
    return rows;
}

} // namespace ResultRows
