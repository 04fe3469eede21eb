/*
 * Counts items in use per group, summing their quantities and their estimated values in fen, over
 * every item or only those of a search. Each row's jz text is parsed in C++ by a scalar SQL
 * function, xiulan_fen, registered on the connection. A common table expression exposes the parsed
 * fen next to each row, and a GROUP BY or a filter on it produces the result. withScope registers
 * that function and turns a search into an id subquery; both read and unreadable run their
 * statement through it. When an indexed search fails, withScope retries once without the text
 * index. The other static helpers turn groups into CSV captions, lines and a total.
 */
#include "store/search/ItemStatistics.h"

#include "files/SpreadsheetText.h"
#include "store/database/Database.h"
#include "store/model/FieldTable.h"
#include "store/model/StoreLog.h"
#include "store/search/SearchQuery.h"

#include <sqlite3.h>

#include <functional>
#include <string_view>

namespace store {

namespace {

using Grouping = ItemStatistics::Grouping;

// Thirteen digits allow at most 9,999,999,999,999 yuan, about 1e15 fen, so even thousands of
// maximal values summed stay below the qint64 limit near 9.2e18.
constexpr int MaxDigits = 13; // keeps any realistic sum in fen far inside 64 bits

// The final return is reached only for a value outside the enum.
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
    return QStringLiteral("zt");
}

// The three category levels hold ids that read joins to fl; every other grouping groups by the cp
// text column itself.
bool isCategory(Grouping grouping)
{
    return grouping == Grouping::Level1 || grouping == Grouping::Level2 ||
           grouping == Grouping::Level3;
}

// The rule reads the engine's UTF-8 bytes as they are: a conversion per row
// costs more than the rule itself.
using Bytes = std::string_view;

const Bytes IdeographicSpace = "\xE3\x80\x80";
const Bytes Yuan = "\xE5\x85\x83"; // 元

// Blanks around an estimated value: tab, space and the ideographic space.
Bytes trimmed(Bytes text)
{
    // Strips one blank per pass from either end until neither end has one, so mixed runs such as a
    // tab then an ideographic space are all removed.
    for (;;) {
        if (!text.empty() && (text.front() == '\t' || text.front() == ' '))
            text.remove_prefix(1);
        else if (text.starts_with(IdeographicSpace))
            text.remove_prefix(IdeographicSpace.size());
        else if (!text.empty() && (text.back() == '\t' || text.back() == ' '))
            text.remove_suffix(1);
        else if (text.ends_with(IdeographicSpace))
            text.remove_suffix(IdeographicSpace.size());
        else
            return text;
    }
}

// An empty view counts as all digits; callers reject empty parts themselves.
bool allDigits(Bytes text)
{
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The digits before the point: plain, or 1 to 3 digits followed by groups
// of ",ddd"; at most MaxDigits digits either way.
bool integerPart(Bytes text, qint64* out)
{
    qint64 value = 0;
    int digits = 0;
    const auto take = [&](Bytes part) {
        for (const char c : part) {
            value = value * 10 + (c - '0');
            ++digits;
        }
    };
    // Only the first comma splits off the leading group; every later comma must sit exactly four
    // bytes after the previous one.
    const std::size_t comma = text.find(',');
    if (comma == Bytes::npos) {
        if (!allDigits(text))
            return false;
        if (text.size() > MaxDigits)
            return false;
        take(text);
    } else {
        const Bytes first = text.substr(0, comma);
        if (first.empty() || first.size() > 3 || !allDigits(first))
            return false;
        take(first);
        Bytes rest = text.substr(comma);
        while (!rest.empty()) {
            // rest always starts at a comma, and a valid group is that comma plus three digits
            // followed by the end or the next comma. Example: "1,234,567" gives rest ",234,567",
            // which takes 234, then ",567", which takes 567, for 1234567; "1,23" fails because
            // ",23" is shorter than four bytes.
            const Bytes group = rest.substr(1, 3);
            if (rest.size() < 4 || (rest.size() > 4 && rest[4] != ',') || !allDigits(group))
                return false;
            // The digit cap holds for the grouped form too: "1,000,000,000,000" has 13 digits and
            // passes, while a 3-digit first group allows only three more groups.
            if (digits + 3 > MaxDigits)
                return false;
            take(group);
            rest.remove_prefix(4);
        }
    }
    // Zero digits happens only for an empty integer part, so ".5" and a lone "元" read as none.
    if (digits == 0)
        return false;
    *out = value;
    return true;
}

// The amount an estimated value reads as, in fen: outer blanks and a
// trailing "元" are ignored, then the digits (see integerPart), then perhaps
// "." and one or two decimals; a blank value reads as 0. False when it
// reads as none.
bool fenOf(Bytes value, qint64* fen)
{
    // A blank value reads as 0 before any other check, so it is neither summed nor counted as
    // unreadable.
    Bytes v = trimmed(value);
    if (v.empty()) {
        *fen = 0;
        return true;
    }
    // Blanks between the number and the yuan sign are trimmed as well, so "1,200 元" becomes
    // "1,200".
    if (v.ends_with(Yuan))
        v = trimmed(v.substr(0, v.size() - Yuan.size()));
    const std::size_t point = v.find('.');
    const Bytes whole = point == Bytes::npos ? v : v.substr(0, point);
    const Bytes part = point == Bytes::npos ? Bytes() : v.substr(point + 1);
    // A point needs one or two digits after it, so "35." and "1.234" read as none.
    if (point != Bytes::npos && (part.empty() || part.size() > 2 || !allDigits(part)))
        return false;
    qint64 yuan = 0;
    if (!integerPart(whole, &yuan))
        return false;
    qint64 cents = 0;
    // A single decimal is tenths: "35.5" gives 35 * 100 + 50 = 3550 fen.
    if (part.size() == 1)
        cents = (part[0] - '0') * 10;
    else if (part.size() == 2)
        cents = (part[0] - '0') * 10 + (part[1] - '0');
    *fen = yuan * 100 + cents;
    return true;
}

// xiulan_fen(jz): the amount in fen; 0 for a blank value; NULL when the
// value reads as none. Called once per row; written out in SQL the rule
// nests its expressions so deep that a million rows took nearly a minute.
void fenFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // For an SQL NULL jz the text pointer is null, which becomes an empty view and so reads as 0.
    // The byte count is taken after the text so that it measures the UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    qint64 fen = 0;
    if (fenOf(text ? Bytes(text, std::size_t(bytes)) : Bytes(), &fen))
        sqlite3_result_int64(context, fen);
    else
        sqlite3_result_null(context);
}

void registerFen(Database& db)
{
    // This runs on every statistics call. Creating a function with the same name and argument
    // count replaces the earlier one on that connection.
    sqlite3_create_function_v2(db.handle(), "xiulan_fen", 1,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               &fenFunction, nullptr, nullptr, nullptr);
}

// The rows of the scope: %1 further columns, %2 joins, %3 the scope's
// condition; fen the amount (0 when jz is blank, NULL when it reads as none).
QString valuedRows()
{
    // %1 is empty or a column expression ending in a comma, placed before fen. %3 is empty or
    // begins with AND.
    return QStringLiteral("WITH w AS (SELECT cp.id AS id, cp.name AS name, cp.sl AS sl, cp.jz AS "
                          "jz, %1 xiulan_fen(cp.jz) AS fen FROM cp %2 WHERE cp.del=0 %3) ");
}

// Runs query with the scope's condition; a damaged text index makes the
// search scan instead, as the search itself does.
bool withScope(Database& db, const SearchCriteria* scope,
               const std::function<bool(const QString&, const QVariantList&, StoreError*)>& query,
               StoreError* error)
{
    // The function must exist on this connection before any statement naming xiulan_fen is
    // prepared.
    registerFen(db);
    // Without a scope the condition and its binds are empty, so every row with del=0 counts.
    if (!scope)
        return query(QString(), {}, error);
    SearchAids aids = SearchQuery::aidsOf(db);
    auto runWith = [&](const SearchAids& a, StoreError* why) {
        const SearchQuery q = SearchQuery::build(*scope, a);
        // The search's SQL becomes an id subquery. Its binds follow the caller's own, because the
        // grouping column's placeholder precedes the condition in the text.
        return query(QStringLiteral("AND cp.id IN (%1)").arg(q.sql), q.binds, why);
    };
    StoreError why;
    bool ok = runWith(aids, &why);
    // Only a failure with the text index in use that is neither a lock nor an interrupt is
    // retried, and only once; a stopped or locked query fails at once.
    if (!ok && aids.textIndex && !why.isLocked() && !why.isInterrupted()) {
        qCWarning(lcStore) << "the search index failed, scanning instead:" << why.text();
        aids.textIndex = false;
        ok = runWith(aids, &why);
    }
    // why holds the error of the last attempt made.
    if (!ok)
        why.reportTo(error);
    return ok;
}

} // namespace

// byCaption searches in this order, so the first grouping with a matching caption wins.
QList<Grouping> ItemStatistics::groupings()
{
    return {Grouping::Level1, Grouping::Level2,    Grouping::Level3,  Grouping::State,
            Grouping::Period, Grouping::Condition, Grouping::Material};
}

QString ItemStatistics::caption(Grouping grouping)
{
    return FieldTable::byColumn(columnOf(grouping))->shortName;
}

std::optional<Grouping> ItemStatistics::byCaption(const QString& caption)
{
    for (const Grouping g : groupings()) {
        if (ItemStatistics::caption(g) == caption)
            return g;
    }
    return std::nullopt;
}

// Negation is done in unsigned arithmetic so that even the minimum qint64 gets a magnitude.
// Example: -150 fen gives "1", cents 50 add ".5" and no second digit, so "-1.5"; 5 fen gives
// "0.05".
QString ItemStatistics::valueText(qint64 fen)
{
    const bool negative = fen < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(fen) : quint64(fen);
    QString text = QString::number(magnitude / 100);
    const quint64 cents = magnitude % 100;
    if (cents != 0) {
        text += QLatin1Char('.') + QString::number(cents / 10);
        if (cents % 10 != 0)
            text += QString::number(cents % 10);
    }
    return negative ? QLatin1Char('-') + text : text;
}

QStringList ItemStatistics::header()
{
    // The column order matches the fields row writes.
    return {QStringLiteral("分组"), QStringLiteral("藏品件数"), QStringLiteral("藏品数量合计"),
            QStringLiteral("估计价值合计"), QStringLiteral("估计价值无法计算的件数")};
}

QStringList ItemStatistics::row(const Group& group)
{
    // Only the name comes from stored text, so only it is defused; the other fields are numbers.
    return {SpreadsheetText::defused(group.name), QString::number(group.items),
            QString::number(group.quantity), valueText(group.valueFen),
            QString::number(group.unreadable)};
}

ItemStatistics::Group ItemStatistics::total(const QList<Group>& groups, const QString& name)
{
    // The sums carry no overflow check.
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
    if (isCategory(grouping)) {
        // Grouped by name: a name under two parents is one group.
        groupColumn = QStringLiteral("CASE WHEN c.id IS NULL THEN ? ELSE c.fname END AS g,");
        // A missing or dangling category id leaves c.id NULL, so such rows fall into the
        // uncategorised label bound first.
        join = QStringLiteral("LEFT JOIN fl AS c ON c.id=cp.%1").arg(column);
        labels.append(uncategorised());
    } else {
        // Values that are empty or only tab, space or ideographic space (char 9, 32, 12288) get
        // the unfilled label. Any other value groups untrimmed, so "x" and " x" are separate
        // groups.
        groupColumn =
            QStringLiteral("CASE WHEN trim(cp.%1, char(9,32,12288))='' THEN ? ELSE cp.%1 END AS g,")
                .arg(column);
        labels.append(unfilled());
    }
    return withScope(
        db, scope,
        [&](const QString& condition, const QVariantList& binds, StoreError* why) {
            // A blank jz gives fen 0, not NULL, so sum(fen IS NULL) counts only unreadable values.
            // coalesce keeps a group whose values are all unreadable at 0. Sorting ties by g keeps
            // the order stable.
            Statement s(db,
                        valuedRows().arg(groupColumn, join, condition) +
                            QStringLiteral("SELECT g, count(*), sum(sl), coalesce(sum(fen), 0), "
                                           "sum(fen IS NULL) FROM w GROUP BY g "
                                           "ORDER BY count(*) DESC, g"));
            // The label goes first because its placeholder comes before the scope's in the
            // statement text.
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
            // next() returning false means either the end of the rows or a failure, so the error
            // is checked after the loop.
            if (s.storeError().isError()) {
                s.storeError().reportTo(why);
                return false;
            }
            // out may be null when the caller wants only the success flag.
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
            // No extra columns or joins are needed here. A blank jz gives 0, so only values that
            // read as none are listed.
            Statement s(
                db, valuedRows().arg(QString(), QString(), condition) +
                        QStringLiteral("SELECT id, name, jz FROM w WHERE fen IS NULL ORDER BY id"));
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
