// The collection on a PostgreSQL server against the same collection in its
// file, in the same run: open to the first item, a save and a delete, the
// search to its exact count in the window's working copy, an import of
// 10,000 rows; and the requests each action sends to the server (a save at
// most 3, a search none).
//
//   bench_server [--runs N] --server postgresql://user@host/empty_db DB.dat
//
// The collection is copied to a private folder, uploaded into the given
// empty database (timed too) and left there; the file's copy is what the
// file side runs on. Medians of N rounds after one warm-up round.
#include "BenchKit.h"
#include "importing/CsvReader.h"
#include "importing/ImportMapping.h"
#include "importing/ImportRun.h"
#include "store/collection/Collection.h"
#include "store/collection/CollectionWrite.h"
#include "store/collection/ServerMirror.h"
#include "store/copies/CollectionTransfer.h"
#include "store/database/Database.h"
#include "store/database/ItemTable.h"
#include "store/model/FieldTable.h"
#include "store/search/RecordSet.h"
#include "store/search/SearchQuery.h"
#include "store/server/ServerCollection.h"
#include "store/server/ServerConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 ImportRows = 10000;

using BenchKit::median;
using BenchKit::msSince;
using BenchKit::print;

store::SearchCriteria keywordSearch(const QString& column, const QString& keyword)
{
    store::SearchCriteria c;
    c.fieldIndex = FieldTable::byColumn(column)->searchIndex;
    c.keyword = keyword;
    return c;
}

struct Row {
    QString what;
    QList<double> file;
    QList<double> server;
    QList<double> trips;
};

void report(const Row& r)
{
    const double f = median(r.file);
    const double s = median(r.server);
    print(QStringLiteral("%1: file %2 ms, server %3 ms (%4x), %5 requests")
              .arg(r.what, -24)
              .arg(f, 0, 'f', 2)
              .arg(s, 0, 'f', 2)
              .arg(f > 0 ? s / f : 0, 0, 'f', 2)
              .arg(median(r.trips), 0, 'f', 0) +
          QLatin1Char('\n'));
}

// One search on the file, then on the working copy; with exact, each to its
// exact count, and the counts compared.
void timeSearch(Row* row, Collection& file, Collection& copy, const store::SearchCriteria& c,
                bool exact, bool counted)
{
    const ServerConnection& conn = *copy.server()->server().connection();
    StoreError error;
    QElapsedTimer t;
    t.start();
    auto set = store::SearchQuery::run(*file.database(), c, &error, 1000);
    const int fileCount = set && exact ? set->recordCount() : -1;
    const double f = msSince(t);
    const qint64 before = conn.roundTrips();
    t.start();
    auto onCopy = store::SearchQuery::run(*copy.database(), c, &error, 1000);
    const int copyCount = onCopy && exact ? onCopy->recordCount() : -1;
    const double s = msSince(t);
    if (copyCount != fileCount)
        print(QStringLiteral("  counts differ for %1: file %2, copy %3")
                  .arg(c.keyword)
                  .arg(fileCount)
                  .arg(copyCount) +
              QLatin1Char('\n'));
    if (counted) {
        row->file.append(f);
        row->server.append(s);
        row->trips.append(double(conn.roundTrips() - before));
    }
}

// The searches of the window's way: the working copy's, against the file's
// in the same rounds, with the requests they send to the server (none).
void searchTheCopy(Collection& file, Collection& copy, int runs)
{
    const QList<QPair<QString, QString>> keywords = {
        {QStringLiteral("name"), QStringLiteral("瓶")},
        {QStringLiteral("name"), QStringLiteral("清代")},
        {QStringLiteral("name"), QStringLiteral("缠枝莲")},
        {QStringLiteral("bh"), QStringLiteral("yp-2015")}};
    QList<Row> searches;
    for (const auto& k : keywords)
        searches.append({QStringLiteral("search %1 %2 (copy)").arg(k.first, k.second), {}, {}, {}});
    Row all{QStringLiteral("search, every item (copy)"), {}, {}, {}};
    for (int round = 0; round <= runs; ++round) {
        const bool counted = round > 0;
        for (int k = 0; k < keywords.size(); ++k)
            timeSearch(&searches[k], file, copy,
                       keywordSearch(keywords[k].first, keywords[k].second), true, counted);
        timeSearch(&all, file, copy, {}, false, counted);
    }
    for (const Row& r : std::as_const(searches))
        report(r);
    report(all);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 7;
    QString server;
    QString source;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--server") && i + 1 < args.size())
            server = args[++i];
        else
            source = args[i];
    }
    ServerAddress address;
    StoreError error;
    if (source.isEmpty() || !ServerAddress::parse(server, &address, &error)) {
        std::fprintf(stderr, "usage: bench_server [--runs N] --server postgresql://... DB.dat\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.dat"));
    // The opening rounds use a copy of their own: a second connection on the
    // file the writes go to would make those wait for its reads.
    const QString openPath = dir.filePath(QStringLiteral("open.dat"));
    if (!QFile::copy(source, path) || !QFile::copy(source, openPath)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
        return 1;
    }
    {
        auto db = Database::open(path, &error);
        auto conn = ServerConnection::open(address, {}, &error);
        if (!db || !conn) {
            std::fprintf(stderr, "%s\n", qPrintable(error.description()));
            return 1;
        }
        QElapsedTimer t;
        t.start();
        CollectionTransfer::Report up;
        if (!CollectionTransfer::upload(*db, *conn, {}, &up, &error)) {
            std::fprintf(stderr, "upload: %s\n", qPrintable(error.description()));
            return 1;
        }
        print(QStringLiteral("upload of %1 items: %2 s\n")
                  .arg(up.items)
                  .arg(msSince(t) / 1000, 0, 'f', 1));
        conn->exec(QStringLiteral("VACUUM ANALYZE"), nullptr);
    }

    Row open{QStringLiteral("open to the first item"), {}, {}, {}};
    Row save{QStringLiteral("save"), {}, {}, {}};
    Row remove{QStringLiteral("delete"), {}, {}, {}};

    // The writes run on collections kept open, as a window keeps them.
    Collection file;
    ServerCollection on;
    if (!file.open(path, &error) || !on.open(address, {}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description()));
        return 1;
    }
    Item item;
    Item serverItem;
    qint64 version = 0;
    qint64 nextDelete = 1000;
    for (int round = 0; round <= runs; ++round) {
        const bool counted = round > 0;
        QElapsedTimer t;
        // Open, the first item: the file (by its default search), then the
        // server (by a plain query for the first live id).
        {
            t.start();
            Collection opened;
            if (!opened.open(openPath, &error))
                return 1;
            auto set = store::SearchQuery::run(*opened.database(), {}, &error, 1000);
            set->moveFirst();
            ItemTable::load(*opened.database(), set->currentId(), &item, &error);
            const double fileOpen = msSince(t);
            t.start();
            ServerCollection reached;
            if (!reached.open(address, {}, &error))
                return 1;
            ServerRows first;
            reached.connection()->query(
                QStringLiteral("SELECT id FROM cp WHERE del = 0 ORDER BY id LIMIT 1"), {}, &first,
                &error);
            reached.load(first.count() ? first.int64(0, 0) : 0, &serverItem, &version, &error);
            const double serverOpen = msSince(t);
            if (counted) {
                open.file.append(fileOpen);
                open.server.append(serverOpen);
                open.trips.append(double(reached.connection()->roundTrips()));
            }
        }
        on.load(serverItem.id, &serverItem, &version, &error);
        // A save of one item's name, as the editor writes it.
        {
            item.name = QStringLiteral("改名 %1").arg(round);
            t.start();
            CollectionWrite write(file);
            ItemTable::update(write.db(), item, &error);
            write.itemChanged(item.id);
            write.commit(&error);
            const double f = msSince(t);
            serverItem.name = item.name;
            const qint64 before = on.connection()->roundTrips();
            t.start();
            on.save(serverItem, version, &version, &error);
            const double s = msSince(t);
            if (error.isError())
                print(QStringLiteral("  save: ") + error.description());
            if (counted) {
                save.file.append(f);
                save.server.append(s);
                save.trips.append(double(on.connection()->roundTrips() - before));
            }
        }
        // A delete of an item both hold.
        {
            const qint64 id = nextDelete++;
            t.start();
            CollectionWrite write(file);
            ItemTable::remove(write.db(), id, &error);
            write.itemChanged(id);
            write.commit(&error);
            const double f = msSince(t);
            Item doomed;
            qint64 v = 0;
            on.load(id, &doomed, &v, &error);
            const qint64 before = on.connection()->roundTrips();
            t.start();
            on.remove(id, v, &error);
            const double s = msSince(t);
            if (counted) {
                remove.file.append(f);
                remove.server.append(s);
                remove.trips.append(double(on.connection()->roundTrips() - before));
            }
        }
    }
    report(open);
    report(save);
    report(remove);

    // The window's way: a working copy kept in step. Made once, then opened
    // again with only what changed fetched; its searches are the file's.
    const QString copyPath = dir.filePath(QStringLiteral("copies/copy.dat"));
    // The build's empty collection, beside the program.
    const QString empty =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Data/empty.dat");
    const auto openCopy = [&](Collection* c) {
        return c->openServer(address, {}, copyPath, empty, {}, &error);
    };
    {
        QElapsedTimer t;
        t.start();
        Collection first;
        if (!openCopy(&first)) {
            std::fprintf(stderr, "working copy: %s\n", qPrintable(error.description()));
            return 1;
        }
        print(QStringLiteral("working copy made (first open): %1 s\n")
                  .arg(msSince(t) / 1000, 0, 'f', 1));
    }
    {
        Collection copy;
        if (!openCopy(&copy))
            return 1;
        searchTheCopy(file, copy, runs);
    }
    Row again{QStringLiteral("open again (copy in step)"), {}, {}, {}};
    Row caught{QStringLiteral("open after 100 changes"), {}, {}, {}};
    Row copySave{QStringLiteral("save through the copy"), {}, {}, {}};
    Row copyRemove{QStringLiteral("delete through the copy"), {}, {}, {}};
    for (int round = 0; round <= runs; ++round) {
        const bool counted = round > 0;
        QElapsedTimer t;
        t.start();
        Collection opened;
        if (!opened.open(openPath, &error))
            return 1;
        const double fileOpen = msSince(t);
        {
            // Brought up to date with the last round's writes first.
            Collection c;
            if (!openCopy(&c))
                return 1;
        }
        t.start();
        {
            Collection c;
            if (!openCopy(&c))
                return 1;
            if (counted) {
                again.file.append(fileOpen);
                again.server.append(msSince(t));
                again.trips.append(double(c.server()->server().connection()->roundTrips()));
            }
        }
        // Another cataloguer changes 100 items while this one is away.
        on.connection()->exec(QStringLiteral("UPDATE cp SET zt = zt || '.' WHERE id IN "
                                             "(SELECT id FROM cp ORDER BY id DESC LIMIT 100)"),
                              &error);
        t.start();
        Collection c;
        if (!openCopy(&c))
            return 1;
        if (counted) {
            caught.file.append(fileOpen);
            caught.server.append(msSince(t));
            caught.trips.append(double(c.server()->server().connection()->roundTrips()));
        }
        // A save and a delete as the editor sends them: the server, then the copy.
        ServerMirror& mirror = *c.server();
        const qint64 id = c.database() ? nextDelete++ : 0;
        Item edited;
        ItemTable::load(*c.database(), id + 5000, &edited, &error);
        edited.name = QStringLiteral("副本改名 %1").arg(round);
        ServerCollection::ItemWrite write;
        write.adding = false;
        write.item = edited;
        write.version = c.rowVersion(edited.id);
        qint64 before = mirror.server().connection()->roundTrips();
        t.start();
        if (!mirror.writeItem(write, {}, nullptr, &error))
            print(QStringLiteral("  save through the copy: ") + error.description() + u'\n');
        const double s = msSince(t);
        const qint64 saveTrips = mirror.server().connection()->roundTrips() - before;
        before = mirror.server().connection()->roundTrips();
        t.start();
        if (!mirror.removeItem(id, &error))
            print(QStringLiteral("  delete through the copy: ") + error.description() + u'\n');
        const double r = msSince(t);
        if (counted) {
            copySave.file.append(median(save.file));
            copySave.server.append(s);
            copySave.trips.append(double(saveTrips));
            copyRemove.file.append(median(remove.file));
            copyRemove.server.append(r);
            copyRemove.trips.append(double(mirror.server().connection()->roundTrips() - before));
        }
    }
    report(again);
    report(caught);
    report(copySave);
    report(copyRemove);

    // An import of ImportRows new items: into the file, and through the
    // window's working copy into the server (the rows there in one
    // transaction, then taken by the copy).
    Row import{QStringLiteral("import %1 rows").arg(ImportRows), {}, {}, {}};
    {
        Collection c;
        if (!openCopy(&c))
            return 1;
        for (int round = 0; round <= std::min(runs, 3); ++round) {
            const QString csv = dir.filePath(QStringLiteral("import-%1.csv").arg(round));
            if (!BenchKit::writeImportCsv(csv, ImportRows, QStringLiteral("IMP%1-").arg(round)))
                return 1;
            ImportOptions options;
            {
                CsvReader header(csv);
                TableError tableError;
                if (!header.open(&tableError))
                    return 1;
                options.mapping = ImportMapping::guess(header.header());
            }
            QElapsedTimer t;
            t.start();
            CsvReader toFile(csv);
            const ImportRun::Summary f =
                ImportRun::run(file, toFile, options, QDateTime::currentDateTime());
            const double fileMs = msSince(t);
            const qint64 before = c.server()->server().connection()->roundTrips();
            t.start();
            CsvReader toServer(csv);
            const ImportRun::Summary s =
                ImportRun::run(c, toServer, options, QDateTime::currentDateTime());
            const double serverMs = msSince(t);
            if (f.added != ImportRows || s.added != ImportRows) {
                print(QStringLiteral("import: ") + f.error + s.error + u'\n');
                return 1;
            }
            if (round > 0) {
                import.file.append(fileMs);
                import.server.append(serverMs);
                import.trips.append(
                    double(c.server()->server().connection()->roundTrips() - before));
            }
        }
    }
    report(import);
    return 0;
}
