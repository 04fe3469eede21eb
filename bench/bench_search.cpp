// Times the contains search until the count is exact and the last row is
// read: the program's own search (from its copy of the texts in memory once
// that is read), through the text index alone, and the plain scan; against
// the floor of one pass over the same texts held in a plain list of strings
// in this process. States the size of the index against the file and of the
// copies in memory.
//
//   bench_search [--runs N] DB.dat...
//
// A collection of an older version is upgraded first (its index made), and
// that time is reported too. Each search runs in this process with the file
// in the page cache; the figures are medians.
#include "BenchKit.h"
#include "store/database/Database.h"
#include "store/database/SearchIndex.h"
#include "store/model/FieldTable.h"
#include "store/model/Item.h"
#include "store/search/RecordSet.h"
#include "store/search/SearchQuery.h"
#include "store/search/TextMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using BenchKit::median;
using BenchKit::print;

struct Case {
    const char* column;
    const char* keyword;
};

// Two-character, one-character, three-character and a Latin keyword (the
// generated names hold no Latin, so that one searches the custom numbers).
constexpr Case Cases[] = {
    {"name", "清代"}, {"name", "青花"}, {"name", "瓶"}, {"name", "缠枝莲"}, {"bh", "yp-2015"},
};
constexpr int ListLimit = 5000; // as the search bar

qint64 scalar(Database& db, const QString& sql)
{
    Statement s(db, sql);
    return s.next() ? s.int64(0) : -1;
}

// The program's search as the search bar runs it: the set, its last row
// read, its count.
bool programOnce(Database& db, const store::SearchCriteria& c, double* ms, int* count)
{
    QElapsedTimer timer;
    timer.start();
    StoreError error;
    auto rs = store::SearchQuery::run(db, c, &error, ListLimit);
    if (!rs) {
        std::fprintf(stderr, "search failed: %s\n", error.description().toUtf8().constData());
        return false;
    }
    rs->moveLast();
    Item item;
    if (!rs->isEmpty() && !rs->readItem(&item, &error))
        return false;
    *count = rs->recordCount();
    *ms = double(timer.nsecsElapsed()) / 1e6;
    return true;
}

// The first matching id in id order through the index (or the scan).
double firstMatchMs(Database& db, const store::SearchCriteria& c, bool useIndex)
{
    QElapsedTimer timer;
    timer.start();
    store::SearchAids aids = store::SearchQuery::aidsOf(db);
    aids.textIndex = aids.textIndex && useIndex;
    const store::SearchQuery q = store::SearchQuery::build(c, aids);
    Statement s(db, q.sql);
    s.bindAll(q.binds);
    s.next();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The floor: every live row's folded text in a list of strings, searched by
// one pass of std::string::find, the matching ids collected.
struct PlainTexts {
    std::vector<qint64> ids;
    std::vector<std::string> texts;
};

PlainTexts plainTexts(Database& db, const char* column)
{
    PlainTexts out;
    Statement s(db, QStringLiteral("SELECT id, lower(%1) FROM cp WHERE del=0 ORDER BY id")
                        .arg(QLatin1String(column)));
    while (s.next()) {
        out.ids.push_back(s.int64(0));
        const QByteArrayView t = s.utf8(1);
        out.texts.emplace_back(t.data(), std::size_t(t.size()));
    }
    return out;
}

double plainPass(const PlainTexts& plain, const std::string& pattern, int* count)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<qint64> found;
    for (std::size_t i = 0; i < plain.texts.size(); ++i) {
        if (plain.texts[i].find(pattern) != std::string::npos)
            found.push_back(plain.ids[i]);
    }
    *count = int(found.size());
    return double(timer.nsecsElapsed()) / 1e6;
}

// One search through the index (or the scan) alone, as the search bar ran
// it before the copies in memory.
bool searchOnce(Database& db, const store::SearchCriteria& c, bool useIndex, double* ms, int* count)
{
    QElapsedTimer timer;
    timer.start();
    store::SearchAids aids = store::SearchQuery::aidsOf(db);
    aids.textIndex = aids.textIndex && useIndex;
    const store::SearchQuery q = store::SearchQuery::build(c, aids);
    StoreError error;
    auto rs = RecordSet::open(db, QStringLiteral("cp"), {q.sql, q.reverseSql, q.countSql, q.binds},
                              q.readWhole ? RecordSet::All : ListLimit, &error);
    if (!rs) {
        std::fprintf(stderr, "search failed: %s\n", error.description().toUtf8().constData());
        return false;
    }
    rs->moveLast();
    Item item;
    if (!rs->isEmpty() && !rs->readItem(&item, &error))
        return false;
    *count = rs->recordCount();
    *ms = double(timer.nsecsElapsed()) / 1e6;
    return true;
}

int run(const QStringList& args)
{
    int runs = 7;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else
            files.append(args.at(i));
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: bench_search [--runs N] DB.dat...\n");
        return 2;
    }
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        QElapsedTimer opening;
        opening.start();
        qint64 lastShown = -1;
        StoreError error;
        auto db = Database::open(file, &error, [&](qint64 done, qint64 total) {
            if (done == total || done - lastShown >= total / 10) {
                print(QStringLiteral("  %1: making the index, %2 of %3 rows, %4 s\n")
                          .arg(name)
                          .arg(done)
                          .arg(total)
                          .arg(double(opening.elapsed()) / 1000, 0, 'f', 1));
                lastShown = done;
            }
        });
        if (!db) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file),
                         error.description().toUtf8().constData());
            return 1;
        }
        const double openMs = double(opening.nsecsElapsed()) / 1e6;
        if (SearchIndex::state(*db) != SearchIndex::State::Ready) {
            std::fprintf(stderr, "%s: no search index\n", qPrintable(file));
            return 1;
        }
        const qint64 items = scalar(*db, QStringLiteral("SELECT count(*) FROM cp"));
        const qint64 fileBytes = QFileInfo(file).size();
        const qint64 indexBytes =
            scalar(*db, QStringLiteral("SELECT sum(pgsize) FROM dbstat WHERE name GLOB 'cp_fts*' "
                                       "OR name = 'cp_seq'"));
        const qint64 freeBytes = scalar(*db, QStringLiteral("PRAGMA freelist_count")) *
                                 scalar(*db, QStringLiteral("PRAGMA page_size"));
        print(QStringLiteral("\n%1: %2 items, opened in %3 ms; file %4 MB (%5 MB free pages), "
                             "index %6 MB = %7 % of the file without it, %8 % of the file\n\n")
                  .arg(name)
                  .arg(items)
                  .arg(openMs, 0, 'f', 0)
                  .arg(double(fileBytes) / 1e6, 0, 'f', 1)
                  .arg(double(freeBytes) / 1e6, 0, 'f', 1)
                  .arg(double(indexBytes) / 1e6, 0, 'f', 1)
                  .arg(100.0 * double(indexBytes) / double(fileBytes - indexBytes), 0, 'f', 1)
                  .arg(100.0 * double(indexBytes) / double(fileBytes), 0, 'f', 1));
        // The copies in memory of the columns searched below, read as the
        // program reads them (on its worker).
        for (const char* column : {"name", "bh"}) {
            QElapsedTimer reading;
            reading.start();
            TextMemory::of(*db).prepare(QLatin1String(column));
            if (!TextMemory::of(*db).waitUntilHeld(QLatin1String(column))) {
                std::fprintf(stderr, "%s: no copy of %s in memory\n", qPrintable(file), column);
                return 1;
            }
            print(QStringLiteral("copy of %1 in memory read in %2 ms\n")
                      .arg(QLatin1String(column))
                      .arg(double(reading.nsecsElapsed()) / 1e6, 0, 'f', 0));
        }
        print(QStringLiteral("copies in memory: %1 MB\n\n")
                  .arg(double(TextMemory::of(*db).bytes()) / 1e6, 0, 'f', 1));
        print(QStringLiteral(
            "| field | keyword | found | program ms (to the count) | floor: pass over the texts "
            "in RAM ms | ratio | goal | index alone ms (first match) | scan ms |\n"
            "|---|---|---:|---:|---:|---:|---|---:|---:|\n"));
        const char* plainColumn = nullptr;
        PlainTexts plain;
        for (const Case& k : Cases) {
            store::SearchCriteria c;
            c.fieldIndex = FieldTable::byColumn(QLatin1String(k.column))->searchIndex;
            c.keyword = QString::fromUtf8(k.keyword);
            if (!plainColumn || qstrcmp(plainColumn, k.column) != 0) {
                plain = PlainTexts();
                plain = plainTexts(*db, k.column);
                plainColumn = k.column;
            }
            const std::string pattern = QString::fromUtf8(k.keyword).toLower().toStdString();
            QList<double> program, floor, indexed, first, scanned;
            int foundProgram = 0, foundFloor = 0, foundIndexed = 0, foundScanned = 0;
            double ms = 0;
            // One of each first: the pages in the cache.
            if (!programOnce(*db, c, &ms, &foundProgram) ||
                !searchOnce(*db, c, true, &ms, &foundIndexed) ||
                !searchOnce(*db, c, false, &ms, &foundScanned))
                return 1;
            for (int i = 0; i < runs; ++i) {
                if (!programOnce(*db, c, &ms, &foundProgram))
                    return 1;
                program.append(ms);
                floor.append(plainPass(plain, pattern, &foundFloor));
                if (!searchOnce(*db, c, true, &ms, &foundIndexed))
                    return 1;
                indexed.append(ms);
                first.append(firstMatchMs(*db, c, true));
                if (!searchOnce(*db, c, false, &ms, &foundScanned))
                    return 1;
                scanned.append(ms);
            }
            if (foundIndexed != foundScanned || foundProgram != foundScanned ||
                foundFloor != foundScanned) {
                std::fprintf(stderr,
                             "%s: the program found %d, the index %d, the floor %d, the "
                             "scan %d\n",
                             k.keyword, foundProgram, foundIndexed, foundFloor, foundScanned);
                return 1;
            }
            const double ratio = median(program) / median(floor);
            const bool met = median(program) <= 25 && ratio <= 2.5;
            print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | <= 25 ms and about 2x: %7 | %8 "
                                 "(%9) | %10 |\n")
                      .arg(QLatin1String(k.column), QString::fromUtf8(k.keyword))
                      .arg(foundProgram)
                      .arg(median(program), 0, 'f', 1)
                      .arg(median(floor), 0, 'f', 1)
                      .arg(ratio, 0, 'f', 2)
                      .arg(met ? QStringLiteral("met") : QStringLiteral("missed"))
                      .arg(median(indexed), 0, 'f', 1)
                      .arg(median(first), 0, 'f', 1)
                      .arg(median(scanned), 0, 'f', 1));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return run(app.arguments().mid(1));
}
