// The statistics window's groupings on a large collection, in one process,
// warm: each grouping as the store reads it (counts, total quantity, the
// estimated values summed and the unreadable ones counted) against the plain
// GROUP BY of the same rows by the same engine (counts, total quantity and
// the values' plain numeric total), the whole collection and a search's
// result.
//
//   bench_statistics [--runs N] DB.dat
//
// Goals: each grouping within 1 s and at most 1.5x the plain GROUP BY; exit
// status 3 when one is missed.
#include "BenchKit.h"
#include "store/database/Database.h"
#include "store/search/ItemStatistics.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <cstdio>

namespace {

using BenchKit::median;
using BenchKit::print;
using store::ItemStatistics;

constexpr double GoalMs = 1000.0;
constexpr double GoalRatio = 1.5;

QString columnOf(ItemStatistics::Grouping g)
{
    switch (g) {
    case ItemStatistics::Grouping::Level1:
        return QStringLiteral("f1");
    case ItemStatistics::Grouping::Level2:
        return QStringLiteral("f2");
    case ItemStatistics::Grouping::Level3:
        return QStringLiteral("f3");
    case ItemStatistics::Grouping::State:
        return QStringLiteral("zt");
    case ItemStatistics::Grouping::Period:
        return QStringLiteral("gd");
    case ItemStatistics::Grouping::Condition:
        return QStringLiteral("pj");
    case ItemStatistics::Grouping::Material:
        return QStringLiteral("cz");
    }
    return {};
}

// The plain statement: same rows, same columns read, no rule for the values.
QString plainSql(ItemStatistics::Grouping g, bool scoped)
{
    const QString column = columnOf(g);
    const QString scope = scoped ? QStringLiteral(" AND f1=?") : QString();
    if (column.startsWith(QLatin1Char('f')))
        return QStringLiteral("SELECT c.fname, count(*), sum(cp.sl), total(cp.jz) FROM cp LEFT "
                              "JOIN fl AS c ON c.id=cp.%1 WHERE cp.del=0%2 GROUP BY c.fname")
            .arg(column, scope);
    return QStringLiteral(
               "SELECT %1, count(*), sum(sl), total(jz) FROM cp WHERE del=0%2 GROUP BY %1")
        .arg(column, scope);
}

double timePlain(Database& db, const QString& sql, qint64 f1)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.handle(), sql.toUtf8().constData(), -1, &stmt, nullptr);
    if (f1 > 0)
        sqlite3_bind_int64(stmt, 1, f1);
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(stmt);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 5;
    QString path;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else
            path = args.at(i);
    }
    if (path.isEmpty()) {
        std::fprintf(stderr, "usage: bench_statistics [--runs N] DB.dat\n");
        return 2;
    }
    StoreError error;
    const std::unique_ptr<Database> db = Database::openReadOnly(path, &error);
    if (!db) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description()));
        return 1;
    }
    // A result to count: the first category's items.
    qint64 firstCategory = 0;
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db->handle(), "SELECT f1 FROM cp WHERE f1>0 LIMIT 1", -1, &s, nullptr);
        if (sqlite3_step(s) == SQLITE_ROW)
            firstCategory = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    bool met = true;
    for (const bool scoped : {false, true}) {
        store::SearchCriteria criteria;
        criteria.f1 = firstCategory;
        print(scoped ? QStringLiteral("The result of one 1级分类 (f1=%1):\n").arg(firstCategory)
                     : QStringLiteral("The whole collection:\n"));
        for (const ItemStatistics::Grouping g : ItemStatistics::groupings()) {
            QList<double> ours, plain, ratios;
            const QString sql = plainSql(g, scoped);
            for (int round = 0; round <= runs; ++round) {
                QElapsedTimer t;
                t.start();
                QList<ItemStatistics::Group> groups;
                if (!ItemStatistics::read(*db, g, scoped ? &criteria : nullptr, &groups, &error)) {
                    std::fprintf(stderr, "%s\n", qPrintable(error.description()));
                    return 1;
                }
                const double ms = double(t.nsecsElapsed()) / 1e6;
                const double floorMs = timePlain(*db, sql, scoped ? firstCategory : 0);
                if (round == 0)
                    continue; // warm-up
                ours.append(ms);
                plain.append(floorMs);
                ratios.append(ms / floorMs);
            }
            const double m = median(ours);
            const double r = median(ratios);
            const bool ok = m <= GoalMs && r <= GoalRatio;
            met = met && ok;
            print(QStringLiteral("  %1: %2 ms, plain GROUP BY %3 ms, ratio %4 (goal <= %5 ms and "
                                 "<= %6x)%7\n")
                      .arg(ItemStatistics::caption(g), -6)
                      .arg(m, 0, 'f', 1)
                      .arg(median(plain), 0, 'f', 1)
                      .arg(r, 0, 'f', 2)
                      .arg(GoalMs)
                      .arg(GoalRatio)
                      .arg(ok ? QString() : QStringLiteral("  MISSED")));
        }
    }
    print(met ? QStringLiteral("goals met\n") : QStringLiteral("GOAL MISSED\n"));
    return met ? 0 : 3;
}
