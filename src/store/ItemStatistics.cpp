#include "store/ItemStatistics.h"

#include "store/Database.h"
#include "store/FieldTable.h"
#include "store/SearchQuery.h"
#include "store/StoreLog.h"

#include <functional>

namespace store {

namespace {

using Grouping = ItemStatistics::Grouping;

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
    return QStringLiteral("zt");
}

bool isCategory(Grouping grouping)
{
    return grouping == Grouping::Level1 || grouping == Grouping::Level2 ||
           grouping == Grouping::Level3;
}

// The digits before the point of a readable value: plain, or 1 to 3 digits
// followed by groups of ",ddd". GLOB has no repetition, so each grouped
// length is one pattern.
QString integerRule()
{
    QStringList rules{
        QStringLiteral("(ip<>'' AND ip NOT GLOB '*[^0-9]*' AND length(ip)<=%1)").arg(MaxDigits)};
    const QString digit = QStringLiteral("[0-9]");
    for (int groups = 1; groups * 3 + 1 <= MaxDigits; ++groups) {
        for (int lead = 1; lead <= 3 && lead + groups * 3 <= MaxDigits; ++lead) {
            QString pattern = digit.repeated(lead);
            for (int g = 0; g < groups; ++g)
                pattern += QLatin1Char(',') + digit.repeated(3);
            rules.append(QStringLiteral("ip GLOB '%1'").arg(pattern));
        }
    }
    return QLatin1Char('(') + rules.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// The rows of the scope with the estimated value taken apart: t the value
// without outer blanks, ok whether it reads as a number, fen its amount.
// %1: further columns, %2: joins, %3: the scope's condition.
QString valuedRows()
{
    return QStringLiteral(
               "WITH s AS (SELECT cp.id AS id, cp.name AS name, cp.sl AS sl, cp.jz AS jz, %1 "
               "trim(cp.jz, char(9,32,12288)) AS t FROM cp %2 WHERE cp.del=0 %3), "
               "u AS (SELECT *, CASE WHEN t GLOB '*元' THEN rtrim(substr(t, 1, length(t)-1), "
               "char(9,32,12288)) ELSE t END AS v FROM s), "
               "p AS (SELECT *, CASE WHEN instr(v,'.')>0 THEN substr(v, 1, instr(v,'.')-1) "
               "ELSE v END AS ip, CASE WHEN instr(v,'.')>0 THEN substr(v, instr(v,'.')+1) END "
               "AS fp FROM u), "
               "n AS (SELECT *, (") +
           integerRule() +
           QStringLiteral(" AND (fp IS NULL OR fp GLOB '[0-9]' OR fp GLOB '[0-9][0-9]')) AS ok "
                          "FROM p), "
                          "w AS (SELECT *, CASE WHEN ok THEN CAST(replace(ip, ',', '') AS "
                          "INTEGER)*100 + CASE length(fp) WHEN 1 THEN CAST(fp AS INTEGER)*10 "
                          "WHEN 2 THEN CAST(fp AS INTEGER) ELSE 0 END ELSE 0 END AS fen FROM n) ");
}

// Runs query with the scope's condition; a damaged text index makes the
// search scan instead, as the search itself does.
bool withScope(Database& db, const SearchCriteria* scope,
               const std::function<bool(const QString&, const QVariantList&, StoreError*)>& query,
               StoreError* error)
{
    if (!scope)
        return query(QString(), {}, error);
    SearchAids aids = SearchQuery::aidsOf(db);
    auto runWith = [&](const SearchAids& a, StoreError* why) {
        const SearchQuery q = SearchQuery::build(*scope, a);
        return query(QStringLiteral("AND cp.id IN (%1)").arg(q.sql), q.binds, why);
    };
    StoreError why;
    bool ok = runWith(aids, &why);
    if (!ok && aids.textIndex && !why.isLocked() && !why.isInterrupted()) {
        qCWarning(lcStore) << "the search index failed, scanning instead:" << why.text();
        aids.textIndex = false;
        ok = runWith(aids, &why);
    }
    if (!ok)
        why.reportTo(error);
    return ok;
}

} // namespace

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
    return {QStringLiteral("分组"), QStringLiteral("藏品件数"), QStringLiteral("藏品数量合计"),
            QStringLiteral("估计价值合计"), QStringLiteral("估计价值无法计算的件数")};
}

QStringList ItemStatistics::row(const Group& group)
{
    return {group.name, QString::number(group.items), QString::number(group.quantity),
            valueText(group.valueFen), QString::number(group.unreadable)};
}

ItemStatistics::Group ItemStatistics::total(const QList<Group>& groups, const QString& name)
{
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
        join = QStringLiteral("LEFT JOIN fl AS c ON c.id=cp.%1").arg(column);
        labels.append(uncategorised());
    } else {
        groupColumn =
            QStringLiteral("CASE WHEN trim(cp.%1, char(9,32,12288))='' THEN ? ELSE cp.%1 END AS g,")
                .arg(column);
        labels.append(unfilled());
    }
    return withScope(
        db, scope,
        [&](const QString& condition, const QVariantList& binds, StoreError* why) {
            Statement s(db, valuedRows().arg(groupColumn, join, condition) +
                                QStringLiteral(
                                    "SELECT g, count(*), sum(sl), sum(fen), sum(t<>'' AND NOT ok) "
                                    "FROM w GROUP BY g ORDER BY count(*) DESC, g"));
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
            Statement s(db, valuedRows().arg(QString(), QString(), condition) +
                                QStringLiteral("SELECT id, name, jz FROM w WHERE t<>'' AND NOT ok "
                                               "ORDER BY id"));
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
