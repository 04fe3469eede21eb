// Making the search index anew (also what the upgrade of a version-1 file
// does) on a copy of a collection, against the engine's own FTS5 trigram
// build of the same ten text columns on the same copy, in the same run,
// rounds interleaved, each dropping its previous index in its transaction,
// both committed.
//
//   bench_index [--runs N] DB.dat
//
// Goal: at most 1.5x the trigram build, in processor time and in wall time;
// exit status 3 when missed. The copy is made beside the system's temporary
// folder and removed at the end.
#include "BenchKit.h"
#include "store/database/Database.h"
#include "store/database/SearchIndex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>

#include <cstdio>

namespace {

using BenchKit::median;
using BenchKit::print;

constexpr double GoalRatio = 1.5;

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

template <typename F> bool timed(Timing* out, F&& work)
{
    QElapsedTimer t;
    t.start();
    const double c0 = cpuSeconds();
    const bool ok = work();
    out->cpu = cpuSeconds() - c0;
    out->wall = double(t.nsecsElapsed()) / 1e9;
    return ok;
}

// Made anew as the rebuild is: the last one dropped in the same transaction.
bool trigramBuild(Database& db, StoreError* error)
{
    const char* columns = "name, bh, zt, gd, pj, cz, cc, zl, jz, xx";
    return db.exec(QStringLiteral("BEGIN"), error) &&
           db.exec(QStringLiteral("DROP TABLE IF EXISTS bench_tri"), error) &&
           db.exec(QStringLiteral("CREATE VIRTUAL TABLE bench_tri USING fts5(%1, "
                                  "tokenize='trigram', detail=none)")
                       .arg(QLatin1String(columns)),
                   error) &&
           db.exec(QStringLiteral("INSERT INTO bench_tri (%1) SELECT %1 FROM cp")
                       .arg(QLatin1String(columns)),
                   error) &&
           db.exec(QStringLiteral("COMMIT"), error);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 3;
    QString path;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else
            path = args.at(i);
    }
    if (path.isEmpty()) {
        std::fprintf(stderr, "usage: bench_index [--runs N] DB.dat\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.dat"));
    if (!QFile::copy(path, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(path));
        return 1;
    }
    StoreError error;
    const std::unique_ptr<Database> db = Database::open(copy, &error);
    if (!db) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description()));
        return 1;
    }
    // The first round of each drops an index of the same kind, as every later one does.
    if (!trigramBuild(*db, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description()));
        return 1;
    }
    qint64 items = 0;
    QList<double> ours, floorWall, wallRatios, cpuRatios, oursCpu, floorCpu;
    for (int round = 1; round <= runs; ++round) {
        Timing mine, floor;
        if (!timed(&mine,
                   [&] {
                       return SearchIndex::rebuild(
                           *db,
                           [&items](qint64, qint64 total) {
                               items = total;
                               return true;
                           },
                           &error);
                   }) ||
            !timed(&floor, [&] { return trigramBuild(*db, &error); })) {
            std::fprintf(stderr, "%s\n", qPrintable(error.description()));
            return 1;
        }
        print(QStringLiteral("  round %1: rebuild %2 s (cpu %3 s), trigram build %4 s (cpu %5 s)\n")
                  .arg(round)
                  .arg(mine.wall, 0, 'f', 2)
                  .arg(mine.cpu, 0, 'f', 2)
                  .arg(floor.wall, 0, 'f', 2)
                  .arg(floor.cpu, 0, 'f', 2));
        ours.append(mine.wall);
        oursCpu.append(mine.cpu);
        floorWall.append(floor.wall);
        floorCpu.append(floor.cpu);
        wallRatios.append(mine.wall / floor.wall);
        cpuRatios.append(mine.cpu / floor.cpu);
    }
    const double wallRatio = median(wallRatios);
    const double cpuRatio = median(cpuRatios);
    const bool met = wallRatio <= GoalRatio && cpuRatio <= GoalRatio;
    print(QStringLiteral("%1 items: rebuild %2 s (cpu %3 s), trigram build %4 s (cpu %5 s); "
                         "ratio wall %6, cpu %7 (goal <= %8x)%9\n")
              .arg(items)
              .arg(median(ours), 0, 'f', 2)
              .arg(median(oursCpu), 0, 'f', 2)
              .arg(median(floorWall), 0, 'f', 2)
              .arg(median(floorCpu), 0, 'f', 2)
              .arg(wallRatio, 0, 'f', 2)
              .arg(cpuRatio, 0, 'f', 2)
              .arg(GoalRatio)
              .arg(met ? QString() : QStringLiteral("  MISSED")));
    return met ? 0 : 3;
}
