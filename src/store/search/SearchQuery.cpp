#include "store/search/SearchQuery.h"

#include "store/database/Database.h"
#include "store/database/SearchIndex.h"
#include "store/model/FieldTable.h"
#include "store/model/StoreLog.h"
#include "store/search/RecordSet.h"
#include "store/search/TextMemory.h"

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

SearchAids SearchQuery::aidsOf(Database& db)
{
    SearchAids aids;
    aids.textIndex = SearchIndex::state(db) == SearchIndex::State::Ready;
    Statement s(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND "
                                   "name='cp_gone' AND tbl_name='cp'"));
    aids.goneIndex = s.next();
    return aids;
}

SearchQuery SearchQuery::build(const SearchCriteria& criteria, const SearchAids& aids,
                               const ResultSort& sort)
{
    // Only a column of the field table names the order, never a caller's text.
    const Field* sortField = sort.column.isEmpty() ? nullptr : FieldTable::byColumn(sort.column);
    QString where = QStringLiteral("(del=0)");
    QVariantList binds;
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
        if (field->isNumber()) {
            if (criteria.hasNumber) {
                where += QStringLiteral(" AND (%1=?)").arg(field->column);
                binds.append(criteria.number);
            }
        } else if (!criteria.keyword.isEmpty()) {
            const bool indexed = aids.textIndex && SearchIndex::isIndexed(field->column);
            if (indexed && aids.goneIndex && criteria.f1 <= 0 && binds.isEmpty() && !sortField &&
                criteria.orderBy != QLatin1String("ud") &&
                criteria.orderBy != QLatin1String("sl") &&
                SearchIndex::answersExactly(criteria.keyword)) {
                // One or two characters in id order: the index holds the answer
                // and its order; the table is not read at all.
                const QString rows = QStringLiteral(
                    "SELECT rowid FROM cp_fts WHERE cp_fts MATCH ? AND rowid NOT IN (SELECT id "
                    "FROM cp INDEXED BY cp_gone WHERE del<>0)");
                SearchQuery out;
                out.sql = rows + QStringLiteral(" ORDER BY rowid");
                out.reverseSql = rows + QStringLiteral(" ORDER BY rowid DESC");
                out.countSql = QStringLiteral("SELECT count(*) FROM (%1)").arg(rows);
                out.binds = {SearchIndex::matchQuery(field->column, criteria.keyword)};
                out.memberSql =
                    QStringLiteral("SELECT 0 FROM cp WHERE id=? AND id IN (%1)").arg(rows);
                out.beforeSql = QStringLiteral("SELECT count(*) FROM (%1 AND rowid<?)").arg(rows);
                return out;
            }
            // The index gives the rows that can match; LIKE decides, as in a scan.
            if (indexed) {
                where +=
                    QStringLiteral(" AND (id IN (SELECT rowid FROM cp_fts WHERE cp_fts MATCH ?))");
                binds.append(SearchIndex::matchQuery(field->column, criteria.keyword));
            }
            where += QStringLiteral(" AND (%1 LIKE ? ESCAPE '\\')").arg(field->column);
            binds.append(QStringLiteral("%") + escapeLike(criteria.keyword) + QStringLiteral("%"));
        }
    }
    QString order = QStringLiteral("id");
    QString reverse = QStringLiteral("id DESC");
    QString key;
    if (criteria.orderBy == QLatin1String("ud")) {
        order = QStringLiteral("ud, id");
        reverse = QStringLiteral("ud DESC, id DESC");
        key = QStringLiteral("ud");
    } else if (criteria.orderBy == QLatin1String("sl")) {
        order = QStringLiteral("sl, id");
        reverse = QStringLiteral("sl DESC, id DESC");
        key = QStringLiteral("sl");
    }
    if (sortField) {
        const QString up = sortField->column == QLatin1String("id")
                               ? QStringLiteral("id")
                               : QStringLiteral("%1, id").arg(sortField->column);
        const QString down = sortField->column == QLatin1String("id")
                                 ? QStringLiteral("id DESC")
                                 : QStringLiteral("%1 DESC, id DESC").arg(sortField->column);
        order = sort.descending ? down : up;
        reverse = sort.descending ? up : down;
    }
    SearchQuery out;
    out.sql = QStringLiteral("SELECT id FROM cp WHERE %1 ORDER BY %2").arg(where, order);
    out.reverseSql = QStringLiteral("SELECT id FROM cp WHERE %1 ORDER BY %2").arg(where, reverse);
    if (binds.isEmpty() && aids.goneIndex) {
        // Every row but the few marked otherwise: the table's own count needs
        // no walk through the rows.
        out.countSql = QStringLiteral("SELECT (SELECT count(*) FROM cp) - (SELECT count(*) FROM "
                                      "cp INDEXED BY cp_gone WHERE del<>0)");
    } else {
        out.countSql = QStringLiteral("SELECT count(*) FROM cp WHERE %1").arg(where);
    }
    out.binds = binds;
    out.readWhole = where.contains(QLatin1String(" LIKE "));
    // Positions are asked in the search's own order only; the key names a
    // column of the order above, never a caller's text.
    if (!sortField) {
        out.keyed = !key.isEmpty();
        out.memberSql = QStringLiteral("SELECT %1 FROM cp WHERE id=? AND %2")
                            .arg(out.keyed ? key : QStringLiteral("0"), where);
        if (out.keyed) {
            // NULL sorts first, and a comparison with NULL is never true.
            out.beforeSql =
                QStringLiteral("SELECT count(*) FROM cp WHERE %1 AND (%2 IS NULL OR %2<? OR "
                               "(%2=? AND id<?))")
                    .arg(where, key);
            out.beforeNullSql =
                QStringLiteral("SELECT count(*) FROM cp WHERE %1 AND %2 IS NULL AND id<?")
                    .arg(where, key);
        } else {
            out.beforeSql = QStringLiteral("SELECT count(*) FROM cp WHERE %1 AND id<?").arg(where);
        }
    }
    return out;
}

namespace {

// -1 with no error: the result does not hold the id.
qint64 positionWith(Database& db, const SearchQuery& q, qint64 id, StoreError* error)
{
    QVariant key;
    {
        Statement member(db, q.memberSql);
        member.bindAll(QVariantList{id} + q.binds);
        const bool found = member.next();
        if (member.storeError().isError()) {
            member.storeError().reportTo(error);
            return -1;
        }
        if (!found)
            return -1;
        key = member.value(0);
    }
    QVariantList binds = q.binds;
    QString sql = q.beforeSql;
    if (q.keyed && key.isNull()) {
        sql = q.beforeNullSql;
        binds << id;
    } else if (q.keyed) {
        binds << key << key << id;
    } else {
        binds << id;
    }
    Statement before(db, sql);
    before.bindAll(binds);
    const bool counted = before.next();
    if (!counted || before.storeError().isError()) {
        before.storeError().reportTo(error);
        return -1;
    }
    return before.int64(0);
}

} // namespace

qint64 SearchQuery::positionOf(Database& db, const SearchCriteria& criteria, qint64 id,
                               StoreError* error)
{
    SearchAids aids = aidsOf(db);
    StoreError why;
    qint64 at = positionWith(db, build(criteria, aids), id, &why);
    if (why.isError() && aids.textIndex && !why.isLocked() && !why.isInterrupted()) {
        qCWarning(lcStore) << "the search index failed, scanning instead:" << why.text();
        aids.textIndex = false;
        why = StoreError();
        at = positionWith(db, build(criteria, aids), id, &why);
    }
    why.reportTo(error);
    return why.isError() ? -1 : at;
}

std::unique_ptr<RecordSet> SearchQuery::run(Database& db, const SearchCriteria& criteria,
                                            StoreError* error, int listLimit)
{
    // A large collection answers a contains search from its copies of the
    // texts in memory once they are there.
    const Field* field = FieldTable::bySearchIndex(criteria.fieldIndex);
    if (field && !field->isNumber() && !criteria.keyword.isEmpty() &&
        SearchIndex::isIndexed(field->column)) {
        TextMemory* memory = TextMemory::existing(db);
        if (!memory && TextMemory::worthHolding(db))
            memory = &TextMemory::of(db);
        if (memory) {
            QVector<qint64> ids;
            StoreError why;
            if (memory->search(criteria, &ids, &why))
                return std::make_unique<RecordSet>(db, QStringLiteral("cp"), std::move(ids));
            if (why.isInterrupted() || why.isLocked()) {
                why.reportTo(error);
                return nullptr;
            }
            memory->prepare(field->column);
        }
    }
    // Every live item: a current copy in memory knows how many, which spares
    // counting a large table again after each save.
    const bool conditioned =
        criteria.f1 > 0 ||
        (field && (field->isNumber() ? criteria.hasNumber : !criteria.keyword.isEmpty()));
    qint64 known = -1;
    if (!conditioned) {
        if (TextMemory* memory = TextMemory::existing(db))
            known = memory->liveCount(nullptr);
    }
    SearchAids aids = aidsOf(db);
    auto runWith = [&](const SearchAids& a, StoreError* why) {
        const SearchQuery q = build(criteria, a);
        return RecordSet::open(db, QStringLiteral("cp"),
                               {q.sql, q.reverseSql, q.countSql, q.binds, known},
                               q.readWhole ? RecordSet::All : listLimit, why);
    };
    StoreError why;
    auto rs = runWith(aids, &why);
    if (!rs && aids.textIndex && !why.isLocked() && !why.isInterrupted()) {
        // A damaged index (or a library without FTS5) must not stop the
        // search: it scans, and the index waits for a rebuild.
        qCWarning(lcStore) << "the search index failed, scanning instead:" << why.text();
        aids.textIndex = false;
        rs = runWith(aids, &why);
    }
    if (!rs)
        why.reportTo(error);
    return rs;
}

} // namespace store
