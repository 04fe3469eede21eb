// Exports of a large collection: time and peak memory.
//
//   bench_exchange csv DB.dat OUT.csv [--sqlite3 PATH]
//       CSV export of the whole collection, against the sqlite3 shell's
//       ".mode csv" output of the same rows (process start included).
//   bench_exchange pdf DIR N...
//       A collection of N items with a picture each (made once in DIR), its
//       PDF catalogue; each N in a fresh process, so the peak memory of each
//       stands alone. Memory is flat when it does not grow with N.
//
// Exit status 3 when a goal is missed.
#include "BenchKit.h"
#include "exchange/CataloguePdf.h"
#include "exchange/CsvExport.h"
#include "store/database/Database.h"
#include "store/model/FieldTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>

namespace {

using BenchKit::print;

// Reads this process's peak resident set size, a high-water mark that never falls during the
// process's life; callers treat it as kilobytes and divide by 1024 for MB.
long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int csv(const QStringList& args)
{
    if (args.size() < 2) {
        print(QStringLiteral("usage: bench_exchange csv DB.dat OUT.csv [--sqlite3 PATH]"));
        return 2;
    }
    const QString dbPath = args.at(0);
    const QString out = args.at(1);
    QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // The path after --sqlite3 overrides the one found on PATH; a trailing --sqlite3 with no value
    // is ignored.
    const int at = int(args.indexOf(QStringLiteral("--sqlite3")));
    if (at >= 0 && at + 1 < args.size())
        shell = args.at(at + 1);

    StoreError error;
    auto db = Database::openReadOnly(dbPath, &error);
    if (!db) {
        print(error.description());
        return 2;
    }
    // Warm the page cache the same way for both.
    {
        QFile f(dbPath);
        f.open(QIODevice::ReadOnly);
        // Reads the whole file in 1 MiB chunks and throws them away; read returns empty at the end
        // or on failure, which ends the loop.
        while (!f.read(1 << 20).isEmpty()) {
        }
    }
    // Taken before the export so the report can show how much of the final peak came before it
    // started.
    const long before = peakKb();
    QElapsedTimer t;
    t.start();
    const ExportOutcome outcome = CsvExport::write(*db, ExportSelection::wholeCollection(), out);
    const qint64 ours = t.elapsed();
    if (!outcome.done()) {
        print(outcome.error);
        return 2;
    }
    print(QStringLiteral("CSV export: %1 items, %2 ms, %3 MB written, peak RSS %4 MB (%5 MB "
                         "before)")
              .arg(outcome.items)
              .arg(ours)
              .arg(QFileInfo(out).size() / 1e6, 0, 'f', 1)
              .arg(peakKb() / 1024.0, 0, 'f', 1)
              .arg(before / 1024.0, 0, 'f', 1));

    // Builds the shell's query from every field that is not a Flag, in the table's order, skipping
    // rows with del set and ordering by id.
    QStringList columns;
    for (const Field& f : FieldTable::fields()) {
        if (f.kind != Field::Kind::Flag)
            columns << f.column;
    }
    const QString sql = QStringLiteral("SELECT %1 FROM cp WHERE del=0 ORDER BY id;")
                            .arg(columns.join(QLatin1Char(',')));
    const QString shellOut = out + QStringLiteral(".sqlite3.csv");
    QProcess p;
    p.setStandardOutputFile(shellOut);
    // The timer restarts before start, so the shell's own process launch is inside its time.
    t.restart();
    p.start(shell, {QStringLiteral("-csv"), QStringLiteral("-header"), dbPath, sql});
    p.waitForFinished(-1);
    const qint64 theirs = t.elapsed();
    print(QStringLiteral("sqlite3 shell .mode csv: %1 ms, %2 MB written")
              .arg(theirs)
              .arg(QFileInfo(shellOut).size() / 1e6, 0, 'f', 1));
    QFile::remove(shellOut);
    // qMax keeps the divisor at least 1 ms. For example, ours 1500 and theirs 1000 give 1.50 and
    // exit 0; theirs 600 gives 2.50 and exit 3.
    const double ratio = double(ours) / double(qMax<qint64>(1, theirs));
    print(QStringLiteral("ratio %1 (goal: at most 2)").arg(ratio, 0, 'f', 2));
    return ratio <= 2.0 ? 0 : 3;
}

// A collection of n items, each with a 1600 x 1200 JPEG of its own.
QString makeCollection(const QString& dir, int n)
{
    // The name carries n, so dir "/d" with n 500 gives "/d/pdf-500.dat", and an existing file is
    // reused without rebuilding.
    const QString path = QStringLiteral("%1/pdf-%2.dat").arg(dir).arg(n);
    if (QFile::exists(path))
        return path;
    QDir().mkpath(dir);
    sqlite3* db = nullptr;
    QFile schema(QStringLiteral(XIULAN_SCHEMA_FILE));
    schema.open(QIODevice::ReadOnly);
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    sqlite3_open(QFile::encodeName(temp).constData(), &db);
    sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr);
    // All n inserts share one transaction, committed once after the loop.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Every item row is inserted with f1 set to 1, which points at this single fl row.
    sqlite3_exec(db, "INSERT INTO fl (id, pid, fname) VALUES (1, 1, '瓷器')", nullptr, nullptr,
                 nullptr);
    const QString month = QStringLiteral("202601");
    // Pictures go under path + ".pics/202601", and each item's fj value names its picture as
    // month, backslash, file name, wrapped in "|".
    const QString pics = path + QStringLiteral(".pics/") + month;
    QDir().mkpath(pics);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO cp (id, name, bh, sl, zt, gd, pj, cz, cc, zl, jz, xx, ad, ud, "
                       "f1, fj, del) VALUES (?, ?, 'B-001', 1, '在藏', '清代', '上品', '瓷', "
                       "'高 32 厘米', '1.2 千克', '面议', ?, '2026-01-01 08:00:00', "
                       "'2026-01-01 08:00:00', 1, ?, 0)",
                       -1, &insert, nullptr);
    for (int i = 1; i <= n; ++i) {
        const QString file = QStringLiteral("%1_photo.jpg").arg(i);
        QImage image(1600, 1200, QImage::Format_RGB32);
        // The hue is (i * 37) % 360, so i = 10 gives 10. The ellipse also shifts by i % 200, so no
        // two of the first 200 pictures are alike.
        image.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
        QPainter painter(&image);
        painter.setPen(QPen(Qt::white, 30));
        painter.drawEllipse(QRect(300 + i % 200, 200, 900, 800));
        painter.end();
        image.save(pics + QLatin1Char('/') + file, "JPG", 85);
        const QByteArray name = QStringLiteral("清康熙青花缠枝莲纹梅瓶 第%1件").arg(i).toUtf8();
        // The text is repeated 1 + i % 4 times: i = 3 gives four copies and i = 4 gives one.
        const QByteArray xx =
            QStringLiteral("器型端庄，青花发色浓艳，缠枝莲纹饱满流畅。底款清晰，品相完好。")
                .repeated(1 + i % 4)
                .toUtf8();
        const QByteArray fj =
            (QStringLiteral("|") + month + QLatin1Char('\\') + file + QStringLiteral("|")).toUtf8();
        sqlite3_bind_int(insert, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because these QByteArrays are destroyed at
        // the end of each pass.
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, xx.constData(), int(xx.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, fj.constData(), int(fj.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // Reset lets the one prepared statement run again; the next pass replaces all four bound
        // values.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The picture folder moves to follow the temporary name, the file is renamed into place, then
    // the folder moves back, so it ends at path + ".pics" beside the finished file.
    QDir().rename(path + QStringLiteral(".pics"), temp + QStringLiteral(".pics"));
    QFile::rename(temp, path);
    QDir().rename(temp + QStringLiteral(".pics"), path + QStringLiteral(".pics"));
    return path;
}

// One PDF run in this process.
int pdfChild(const QString& dbPath, const QString& out)
{
    StoreError error;
    auto db = Database::openReadOnly(dbPath, &error);
    if (!db) {
        print(error.description());
        return 2;
    }
    CataloguePdf::Info info;
    info.dataPath = dbPath;
    info.when = QDateTime::currentDateTime();
    const long before = peakKb();
    QElapsedTimer t;
    t.start();
    const ExportOutcome outcome =
        CataloguePdf::write(*db, ExportSelection::wholeCollection(), info, out);
    if (!outcome.done()) {
        print(outcome.error);
        return 2;
    }
    // Five space-separated numbers: items, milliseconds, peak kB, peak kB before the export, and
    // file bytes. pdf() reads them by position.
    print(QStringLiteral("%1 %2 %3 %4 %5")
              .arg(outcome.items)
              .arg(t.elapsed())
              .arg(peakKb())
              .arg(before)
              .arg(QFileInfo(out).size()));
    return 0;
}

// self is this program's own path. Each N runs as "pdf-child" in a new process, so its peak memory
// belongs to that N alone.
int pdf(const QStringList& args, const QString& self)
{
    if (args.size() < 2) {
        print(QStringLiteral("usage: bench_exchange pdf DIR N..."));
        return 2;
    }
    const QString dir = args.at(0);
    QList<double> peaks;
    QList<int> counts;
    for (int i = 1; i < args.size(); ++i) {
        // A value that is not a number becomes 0 and still gets a run.
        const int n = args.at(i).toInt();
        const QString dbPath = makeCollection(dir, n);
        const QString out = QStringLiteral("%1/catalogue-%2.pdf").arg(dir).arg(n);
        QProcess p;
        p.start(self, {QStringLiteral("pdf-child"), dbPath, out});
        p.waitForFinished(-1);
        // r.at(4) is trimmed before use, so any whitespace at the end of the child's output does
        // not reach the number.
        const QStringList r =
            QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char(' '));
        if (p.exitCode() != 0 || r.size() < 5) {
            print(QStringLiteral("run of %1 failed: %2").arg(n).arg(r.join(QLatin1Char(' '))));
            return 2;
        }
        const double peak = r.at(2).toDouble() / 1024.0;
        print(QStringLiteral("PDF of %1 items with pictures: %2 ms, peak RSS %3 MB (%4 MB before "
                             "the export), file %5 MB")
                  .arg(n)
                  .arg(r.at(1).toLongLong())
                  .arg(peak, 0, 'f', 1)
                  .arg(r.at(3).toDouble() / 1024.0, 0, 'f', 1)
                  .arg(r.at(4).trimmed().toDouble() / 1e6, 0, 'f', 1));
        peaks << peak;
        counts << n;
    }
    // Flat: the largest run needs at most 20 % (and 20 MB) more than the smallest.
    const double growth = peaks.last() - peaks.first();
    print(QStringLiteral("peak growth from %1 to %2 items: %3 MB (goal: flat)")
              .arg(counts.first())
              .arg(counts.last())
              .arg(growth, 0, 'f', 1));
    // The allowance is the larger of 20 MB and 20 % of the first peak. A first peak of 80 MB
    // allows 20 MB; 150 MB allows 30 MB.
    return growth <= qMax(20.0, peaks.first() * 0.2) ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    // The arguments are copied before any application object exists.
    const QStringList all = [&] {
        QStringList out;
        for (int i = 0; i < argc; ++i)
            out << QString::fromLocal8Bit(argv[i]);
        return out;
    }();
    // value(1) is empty when no mode is given, which falls through to the usage line.
    const QString mode = all.value(1);
    if (mode == QLatin1String("csv")) {
        QCoreApplication app(argc, argv);
        return csv(all.mid(2));
    }
    // Set before QGuiApplication is constructed, so the image and PDF modes run without a display.
    // The child process inherits the variable.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (mode == QLatin1String("pdf"))
        return pdf(all.mid(2), QCoreApplication::applicationFilePath());
    if (mode == QLatin1String("pdf-child"))
        return pdfChild(all.value(2), all.value(3));
    print(QStringLiteral("usage: bench_exchange csv DB.dat OUT.csv | pdf DIR N..."));
    return 2;
}
