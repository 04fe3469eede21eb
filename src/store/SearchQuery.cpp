/*
 * Turns search criteria into an id query over cp with every criterion as a bound value, and runs
 * it either as a keyset result or for the last id alone. build puts together a WHERE clause of
 * live rows (del=0), optional category levels and one field test, then an ORDER BY that ends in id
 * so that ties keep a fixed order. With lastRowOnly the order is reversed and cut to one row. run
 * passes the query to RecordSet::query, and lastId steps a Statement once.
 */
#include "store/SearchQuery.h"

#include "store/Database.h"
#include "store/FieldTable.h"
#include "store/RecordSet.h"

namespace store {

QString SearchQuery::escapeLike(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

SearchQuery SearchQuery::build(const SearchCriteria& criteria, bool lastRowOnly)
{
    QString where = QStringLiteral("(del=0)");
    QVariantList binds;
    // A level of 0 or below sets no filter; f2 and f3 count only when f1 is set, and f3 applies
    // even when f2 is not set.
    if (criteria.f1 > 0) {
        where += QStringLiteral(" AND (f1=?)");
        binds.append(criteria.f1);
        // Lower levels count only under a chosen level 1.
        if (criteria.f2 > 0) {
            where += QStringLiteral(" AND (f2=?)");
            binds.append(criteria.f2);
        }
        if (criteria.f3 > 0) {
            where += QStringLiteral(" AND (f3=?)");
            binds.append(criteria.f3);
        }
    }
    // The column name comes from the field table, never from typed text.
    if (const Field* field = FieldTable::bySearchIndex(criteria.fieldIndex)) {
        // A number field is compared for equality only when a number was given; a text field gets
        // a substring LIKE, so the keyword "a_b" binds "%a\_b%". An empty keyword adds no test.
        if (field->isNumber()) {
            if (criteria.hasNumber) {
                where += QStringLiteral(" AND (%1=?)").arg(field->column);
                binds.append(criteria.number);
            }
        } else if (!criteria.keyword.isEmpty()) {
            where += QStringLiteral(" AND (%1 LIKE ? ESCAPE '\\')").arg(field->column);
            binds.append(QStringLiteral("%") + escapeLike(criteria.keyword) + QStringLiteral("%"));
        }
    }
    QString order;
    // Any orderBy other than ud or sl sorts by id. With id as the tiebreak, the DESC LIMIT 1 form
    // picks the row that ends the ascending list: with two rows of ud 5 and ids 7 and 9, both
    // forms end on 9.
    if (criteria.orderBy == QLatin1String("ud"))
        order = lastRowOnly ? QStringLiteral("ud DESC, id DESC LIMIT 1") : QStringLiteral("ud, id");
    else if (criteria.orderBy == QLatin1String("sl"))
        order = lastRowOnly ? QStringLiteral("sl DESC, id DESC LIMIT 1") : QStringLiteral("sl, id");
    else
        order = lastRowOnly ? QStringLiteral("id DESC LIMIT 1") : QStringLiteral("id");
    SearchQuery out;
    out.sql = QStringLiteral("SELECT id FROM cp WHERE %1 ORDER BY %2").arg(where, order);
    out.binds = binds;
    return out;
}

std::unique_ptr<RecordSet> SearchQuery::run(Database& db, const SearchCriteria& criteria,
                                            StoreError* error, int firstSlice)
{
    const SearchQuery query = build(criteria);
    return RecordSet::query(db, QStringLiteral("cp"), query.sql, query.binds, error, firstSlice);
}

bool SearchQuery::lastId(Database& db, const SearchCriteria& criteria, qint64* id,
                         StoreError* error)
{
    const SearchQuery query = build(criteria, true);
    Statement s(db, query.sql);
    s.bindAll(query.binds);
    *id = 0;
    // Finding no row returns true with *id left at 0; false comes only from an error reported by
    // the statement.
    if (s.next()) {
        *id = s.int64(0);
        return true;
    }
    if (!s.storeError().isError())
        return true;
    s.storeError().reportTo(error);
    return false;
}

} // namespace store
