// Bringing a large file in: time, peak memory and the time to the preview.
//
//   bench_import DIR [N] [--rounds R] [--sqlite3 PATH]
//       Writes DIR/items.csv (N rows, 1,000,000 by default, as the CSV
//       export writes them, no attachments) once, then per round:
//         ours:  a fresh collection, the first rows of the preview, then the
//                whole import (one transaction, search index kept by the
//                schema's triggers), in a process of its own for its peak memory;
//         floor: the sqlite3 shell's .import of the same file into a plain
//                table, plus the engine building the same search index
//                (FTS5 over the same rows) in the shell.
//       Goals: ours at most 2x the floor, peak memory at most 100 MiB, the
//       preview within 1 s.
//   bench_import one CSV DB
//       One import (used by the above); prints "preview_ms import_ms peak_kb".
//
// Exit status 3 when a goal is missed.
#include "BenchKit.h"
#include "importing/CsvReader.h"
#include "importing/ImportMapping.h"
#include "importing/ImportPreview.h"
#include "importing/ImportRun.h"
#include "store/collection/Collection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>

namespace {

// One line of output.
void print(const QString& text)
{
    BenchKit::print(text + QLatin1Char('\n'));
}

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int one(const QString& csv, const QString& db)
{
    const long before = peakKb();
    Collection collection;
    StoreError error;
    if (!collection.open(db, &error)) {
        print(error.description());
        return 2;
    }
    QElapsedTimer t;
    t.start();
    CsvReader first(csv);
    TableError tableError;
    if (!first.open(&tableError)) {
        print(tableError.description());
        return 2;
    }
    ImportOptions options;
    options.mapping = ImportMapping::guess(first.header());
    options.baseFolder = QFileInfo(csv).absolutePath();
    const ImportPreview preview =
        ImportPreview::scan(first, options, *collection.database(), /*firstRowsOnly=*/true);
    const qint64 previewMs = t.elapsed();
    if (preview.rows.size() != ImportPreview::ShownRows) {
        print(QStringLiteral("preview rows: %1").arg(preview.rows.size()));
        return 2;
    }
    t.restart();
    CsvReader reader(csv);
    const ImportRun::Summary summary =
        ImportRun::run(collection, reader, options, QDateTime::currentDateTime());
    const qint64 importMs = t.elapsed();
    if (!summary.ok() || summary.refused > 0) {
        print(summary.text(csv).left(2000));
        return 2;
    }
    print(QStringLiteral("%1 %2 %3 %4 %5")
              .arg(previewMs)
              .arg(importMs)
              .arg(peakKb())
              .arg(before)
              .arg(summary.added));
    return 0;
}

// The shell's wall time for a script, in ms; -1 on failure.
qint64 shell(const QString& sqlite3, const QString& db, const QString& script)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(sqlite3, {db});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        print(QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(p.readAllStandardError()));
        return -1;
    }
    return t.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args.at(0) == QLatin1String("one"))
        return one(args.at(1), args.at(2));
    if (args.isEmpty()) {
        print(QStringLiteral("usage: bench_import DIR [N] [--rounds R] [--sqlite3 PATH]"));
        return 2;
    }
    QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    int rounds = 1;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--sqlite3"))
            sqlite3 = args.at(i + 1);
        if (args.at(i) == QLatin1String("--rounds"))
            rounds = args.at(i + 1).toInt();
    }
    const QDir dir(args.at(0));
    const qint64 rows = args.size() > 1 && !args.at(1).startsWith(QLatin1String("--"))
                            ? args.at(1).toLongLong()
                            : 1000000;
    QDir().mkpath(dir.path());
    const QString csv = dir.filePath(QStringLiteral("items-%1.csv").arg(rows));
    if (!QFileInfo::exists(csv)) {
        print(QStringLiteral("writing %1 rows to %2").arg(rows).arg(csv));
        if (!BenchKit::writeImportCsv(csv, rows))
            return 2;
    }
    print(QStringLiteral("file: %1 rows, %2 MB")
              .arg(rows)
              .arg(QFileInfo(csv).size() / 1e6, 0, 'f', 1));

    QList<double> ratios;
    QList<double> previews;
    long peak = 0;
    for (int round = 1; round <= rounds; ++round) {
        const QString ours = dir.filePath(QStringLiteral("ours.dat"));
        const QString floorDb = dir.filePath(QStringLiteral("floor.dat"));
        const QString indexDb = dir.filePath(QStringLiteral("index.dat"));
        for (const QString& f : {ours, floorDb, indexDb})
            QFile::remove(f);
        QDir(ours + QStringLiteral(".pics")).removeRecursively();
        if (!BenchKit::makeCollection(ours))
            return 2;

        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("one"), csv, ours});
        p.waitForFinished(-1);
        const QStringList out =
            QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (p.exitCode() != 0 || out.size() != 5) {
            print(QStringLiteral("import failed: ") + out.join(QLatin1Char(' ')));
            return 2;
        }
        const double previewMs = out.at(0).toDouble();
        const double importMs = out.at(1).toDouble();
        peak = qMax(peak, out.at(2).toLong());

        // The floor: the shell's plain import, then the same index built by the engine.
        const qint64 plain =
            shell(sqlite3, floorDb, QStringLiteral(".mode csv\n.import '%1' plain\n").arg(csv));
        if (plain < 0 || !QFile::copy(ours, indexDb))
            return 2;
        if (shell(sqlite3, indexDb,
                  QStringLiteral("INSERT INTO cp_fts (cp_fts) VALUES ('delete-all');\n")) < 0)
            return 2;
        const qint64 index =
            shell(sqlite3, indexDb,
                  QStringLiteral("INSERT INTO cp_fts (rowid, g) SELECT id, g FROM cp_grams;\n"));
        if (index < 0)
            return 2;
        const double floor = double(plain + index);
        ratios.append(importMs / floor);
        previews.append(previewMs);
        print(QStringLiteral("round %1: import %2 ms; floor %3 ms (.import %4 + index %5); "
                             "ratio %6; preview %7 ms; peak %8 MiB")
                  .arg(round)
                  .arg(importMs, 0, 'f', 0)
                  .arg(floor, 0, 'f', 0)
                  .arg(plain)
                  .arg(index)
                  .arg(importMs / floor, 0, 'f', 2)
                  .arg(previewMs, 0, 'f', 0)
                  .arg(out.at(2).toDouble() / 1024, 0, 'f', 1));
        for (const QString& f : {floorDb, indexDb})
            QFile::remove(f);
    }
    const double ratio = BenchKit::median(ratios);
    const double preview = BenchKit::median(previews);
    const bool met = ratio <= 2.0 && peak <= 100 * 1024 && preview <= 1000;
    print(QStringLiteral("median ratio %1 (goal <= 2.0), peak %2 MiB (goal <= 100), preview %3 "
                         "ms (goal <= 1000): %4")
              .arg(ratio, 0, 'f', 2)
              .arg(peak / 1024.0, 0, 'f', 1)
              .arg(preview, 0, 'f', 0)
              .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED")));
    return met ? 0 : 3;
}
