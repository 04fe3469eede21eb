/*
 * Computes per-group item statistics over live cp rows, optionally limited to a search scope, and
 * formats them as table rows. fenOf reads an estimated value in jz as fen, and SQL reaches it as
 * xiulan_fen, which withScope registers on each run. valuedRows builds a common table of the
 * scoped rows carrying that amount and a blank flag, and read and unreadable both query it through
 * withScope. When the scoped search fails for a reason other than a lock or an interruption,
 * withScope retries once without the text index.
 */
#include "store/ItemStatistics.h"

#include "store/Database.h"
#include "store/FieldTable.h"
#include "store/SearchQuery.h"
#include "store/StoreLog.h"

#include <sqlite3.h>

#include <functional>

namespace store {

namespace {

using Grouping = ItemStatistics::Grouping;

// Thirteen digits of yuan stay below 10^13, so the same value in fen stays below 10^15.
constexpr int MaxDigits = 13; // keeps any realistic sum in fen far inside 64 bits

QString columnOf(Grouping grouping)
{
    switch (grouping) {
    case Grouping::Level1:
        return QStringLiteral("f1");
    case Grouping::Level2:
        return QStringLiteral("f2");
    case Grouping::Level3:
        return QStringLiteral("f3");
    case Grouping::State:
        return QStringLiteral("zt");
    case Grouping::Period:
        return QStringLiteral("gd");
    case Grouping::Condition:
        return QStringLiteral("pj");
    case Grouping::Material:
        return QStringLiteral("cz");
    }
    // Reached only for a value outside the listed enumerators, which then falls back to the state
    // column.
    return QStringLiteral("zt");
}

bool isCategory(Grouping grouping)
{
    return grouping == Grouping::Level1 || grouping == Grouping::Level2 ||
           grouping == Grouping::Level3;
}

// Blanks around an estimated value: tab, space and the ideographic space.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c == QLatin1Char(' ') || c == QChar(0x3000);
}

QStringView trimmed(QStringView text)
{
    // Strips the same three characters as the SQL trim with char(9,32,12288) used in valuedRows
    // and read.
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool allDigits(QStringView text)
{
    // An empty view passes, so callers reject empty text themselves.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The digits before the point: plain, or 1 to 3 digits followed by groups
// of ",ddd"; at most MaxDigits digits either way.
bool integerPart(QStringView text, qint64* out)
{
    QString digits;
    if (text.contains(QLatin1Char(','))) {
        // For example, "1,234,567" splits into "1", "234" and "567" and joins to 1234567. "12,34"
        // fails on group size, and ",123" fails on an empty first group.
        const QList<QStringView> groups = text.split(QLatin1Char(','));
        if (groups.first().isEmpty() || groups.first().size() > 3)
            return false;
        for (qsizetype i = 1; i < groups.size(); ++i) {
            if (groups.at(i).size() != 3)
                return false;
        }
        for (const QStringView g : groups)
            digits += g;
    } else {
        digits = text.toString();
    }
    // The digit test runs after joining, so a group such as "1a3" also fails here. The length
    // bound keeps toLongLong far from overflow.
    if (digits.isEmpty() || digits.size() > MaxDigits || !allDigits(digits))
        return false;
    *out = digits.toLongLong();
    return true;
}

// The amount an estimated value reads as, in fen; false when it reads as
// none: outer blanks and a trailing "元" are ignored, then the digits (see
// integerPart), then perhaps "." and one or two decimals.
bool fenOf(QStringView value, qint64* fen)
{
    QStringView v = trimmed(value);
    if (v.endsWith(QChar(u'元')))
        v = trimmed(v.chopped(1));
    // Only the first point splits the text, so "1.2.3" leaves "2.3" as decimals and fails. "3."
    // fails for empty decimals and ".5" fails for empty digits.
    const qsizetype point = v.indexOf(QLatin1Char('.'));
    const QStringView whole = point < 0 ? v : v.left(point);
    const QStringView part = point < 0 ? QStringView() : v.mid(point + 1);
    if (point >= 0 && (part.isEmpty() || part.size() > 2 || !allDigits(part)))
        return false;
    qint64 yuan = 0;
    if (!integerPart(whole, &yuan))
        return false;
    *fen = yuan * 100 + (part.size() == 1 ? part.toLongLong() * 10 : part.toLongLong());
    return true;
}

// xiulan_fen(jz): the amount in fen, NULL when the value reads as none.
// Called once per row; written out in SQL the rule nests its expressions so
// deep that a million rows took nearly a minute.
void fenFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // The function is registered as UTF-16, so the text arrives in native order. A NULL argument
    // gives a null pointer and so a NULL result.
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const int bytes = sqlite3_value_bytes16(argv[0]);
    qint64 fen = 0;
    // bytes counts bytes, so halving it gives UTF-16 code units.
    if (text && fenOf(QStringView(text, bytes / 2), &fen))
        sqlite3_result_int64(context, fen);
    else
        sqlite3_result_null(context);
}

void registerFen(Database& db)
{
    // Registered as deterministic and innocuous. Registering again on the same handle replaces the
    // earlier function.
    sqlite3_create_function_v2(db.handle(), "xiulan_fen", 1,
                               SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               &fenFunction, nullptr, nullptr, nullptr);
}

// The rows of the scope: %1 further columns, %2 joins, %3 the scope's
// condition; fen the amount (NULL when none), blank whether jz is empty.
QString valuedRows()
{
    // When given, %1 ends with a comma so it slots in before the fen column. %3 starts with AND
    // when a scope is set. The trim strips the same blanks as isBlank.
    return QStringLiteral("WITH w AS (SELECT cp.id AS id, cp.name AS name, cp.sl AS sl, cp.jz AS "
                          "jz, %1 xiulan_fen(cp.jz) AS fen, trim(cp.jz, char(9,32,12288))='' AS "
                          "blank FROM cp %2 WHERE cp.del=0 %3) ");
}

// Runs query with the scope's condition; a damaged text index makes the
// search scan instead, as the search itself does.
bool withScope(Database& db, const SearchCriteria* scope,
               const std::function<bool(const QString&, const QVariantList&, StoreError*)>& query,
               StoreError* error)
{
    registerFen(db);
    // Without a scope the condition is empty and nothing is bound.
    if (!scope)
        return query(QString(), {}, error);
    SearchAids aids = SearchQuery::aidsOf(db);
    auto runWith = [&](const SearchAids& a, StoreError* why) {
        const SearchQuery q = SearchQuery::build(*scope, a);
        // The search's SQL becomes a subquery of ids, and its binds are handed to query, which
        // places them after its own.
        return query(QStringLiteral("AND cp.id IN (%1)").arg(q.sql), q.binds, why);
    };
    StoreError why;
    bool ok = runWith(aids, &why);
    // Retries once without the text index, only when the index was in use and the failure was
    // neither a lock nor an interruption. why then holds the second attempt's error.
    if (!ok && aids.textIndex && !why.isLocked() && !why.isInterrupted()) {
        qCWarning(lcStore) << "the search index failed, scanning instead:" << why.text();
        aids.textIndex = false;
        ok = runWith(aids, &why);
    }
    // The error reaches the caller only when the last attempt failed.
    if (!ok)
        why.reportTo(error);
    return ok;
}

} // namespace

QList<Grouping> ItemStatistics::groupings()
{
    // The order in which groupings are offered; byCaption searches it from front to back.
    return {Grouping::Level1, Grouping::Level2,    Grouping::Level3,  Grouping::State,
            Grouping::Period, Grouping::Condition, Grouping::Material};
}

QString ItemStatistics::caption(Grouping grouping)
{
    return FieldTable::byColumn(columnOf(grouping))->shortName;
}

std::optional<Grouping> ItemStatistics::byCaption(const QString& caption)
{
    // Returns the first grouping whose caption equals the text, or nothing when none does.
    for (const Grouping g : groupings()) {
        if (ItemStatistics::caption(g) == caption)
            return g;
    }
    return std::nullopt;
}

QString ItemStatistics::valueText(qint64 fen)
{
    const bool negative = fen < 0;
    // Negating in unsigned arithmetic also handles the lowest qint64 without overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(fen) : quint64(fen);
    QString text = QString::number(magnitude / 100);
    const quint64 cents = magnitude % 100;
    // Decimals are written only as far as needed: -1250 gives "-12.5", 1205 gives "12.05" and 1200
    // gives "12".
    if (cents != 0) {
        text += QLatin1Char('.') + QString::number(cents / 10);
        if (cents % 10 != 0)
            text += QString::number(cents % 10);
    }
    return negative ? QLatin1Char('-') + text : text;
}

QStringList ItemStatistics::header()
{
    return {QStringLiteral("分组"), QStringLiteral("藏品件数"), QStringLiteral("藏品数量合计"),
            QStringLiteral("估计价值合计"), QStringLiteral("估计价值无法计算的件数")};
}

QStringList ItemStatistics::row(const Group& group)
{
    // Cells in the same order as header(), with the value in yuan through valueText.
    return {group.name, QString::number(group.items), QString::number(group.quantity),
            valueText(group.valueFen), QString::number(group.unreadable)};
}

ItemStatistics::Group ItemStatistics::total(const QList<Group>& groups, const QString& name)
{
    // Sums every group's counts under the given name, for a totals line.
    Group sum;
    sum.name = name;
    for (const Group& g : groups) {
        sum.items += g.items;
        sum.quantity += g.quantity;
        sum.valueFen += g.valueFen;
        sum.unreadable += g.unreadable;
    }
    return sum;
}

bool ItemStatistics::read(Database& db, Grouping grouping, const SearchCriteria* scope,
                          QList<Group>* out, StoreError* error)
{
    const QString column = columnOf(grouping);
    QString groupColumn;
    QString join;
    QVariantList labels;
    // Category groupings join fl so that items are labelled by the category's name. Items whose id
    // has no fl row get the uncategorised() label.
    if (isCategory(grouping)) {
        // Grouped by name: a name under two parents is one group.
        groupColumn = QStringLiteral("CASE WHEN c.id IS NULL THEN ? ELSE c.fname END AS g,");
        join = QStringLiteral("LEFT JOIN fl AS c ON c.id=cp.%1").arg(column);
        // Bound first because the group column's placeholder comes before the scope's placeholders
        // in the SQL text.
        labels.append(uncategorised());
    } else {
        // Other fields group by their own text, and blank values are gathered under unfilled().
        groupColumn =
            QStringLiteral("CASE WHEN trim(cp.%1, char(9,32,12288))='' THEN ? ELSE cp.%1 END AS g,")
                .arg(column);
        labels.append(unfilled());
    }
    return withScope(
        db, scope,
        [&](const QString& condition, const QVariantList& binds, StoreError* why) {
            // sum(sl) totals quantities, and coalesce turns an all-NULL fen sum into 0. The last
            // sum counts non-blank values that did not parse. The largest groups come first, with
            // ties ordered by name.
            Statement s(db,
                        valuedRows().arg(groupColumn, join, condition) +
                            QStringLiteral("SELECT g, count(*), sum(sl), coalesce(sum(fen), 0), "
                                           "sum(NOT blank AND fen IS NULL) FROM w GROUP BY g "
                                           "ORDER BY count(*) DESC, g"));
            s.bindAll(labels + binds);
            QList<Group> groups;
            while (s.next()) {
                Group g;
                g.name = s.text(0);
                g.items = s.int64(1);
                g.quantity = s.int64(2);
                g.valueFen = s.int64(3);
                g.unreadable = s.int64(4);
                groups.append(g);
            }
            // Groups are handed out only after every row was read without error.
            if (s.storeError().isError()) {
                s.storeError().reportTo(why);
                return false;
            }
            if (out)
                *out = groups;
            return true;
        },
        error);
}

bool ItemStatistics::unreadable(Database& db, const SearchCriteria* scope,
                                QList<UnreadableValue>* out, StoreError* error)
{
    return withScope(
        db, scope,
        [&](const QString& condition, const QVariantList& binds, StoreError* why) {
            // Lists, by id, the scoped items whose non-blank value fenOf cannot read. No extra
            // column or join is needed here.
            Statement s(db,
                        valuedRows().arg(QString(), QString(), condition) +
                            QStringLiteral("SELECT id, name, jz FROM w WHERE NOT blank AND fen IS "
                                           "NULL ORDER BY id"));
            s.bindAll(binds);
            QList<UnreadableValue> values;
            while (s.next())
                values.append({s.int64(0), s.text(1), s.text(2)});
            if (s.storeError().isError()) {
                s.storeError().reportTo(why);
                return false;
            }
            if (out)
                *out = values;
            return true;
        },
        error);
}

} // namespace store
