// Times the result table (藏品列表) on a large collection against floors
// measured in the same run:
//   (a) the table's first screen against the main window's search with its
//       first item shown, on the same file;
//   (b) a page down at the start (before the whole id order has arrived),
//       in the middle and at the end (after it has), against 16 ms;
//   (c) a click on a column header until the sorted first screen is painted,
//       against the sqlite3 shell's ORDER BY ... LIMIT on the same file;
//   (d) the memory the window adds to the main window's (VmRSS, and the peak
//       from the main window's level while the table is used).
//
//   bench_table [--runs N] [--sqlite3 PATH] DB.dat
//
// Every run is a fresh process (this program started again with --child);
// one warm-up run goes first, the figures are medians over the runs.
#include "BenchKit.h"
#include "BenchWindow.h"
#include "app/AppLook.h"
#include "browse/SearchController.h"
#include "browse/SearchResults.h"
#include "resulttable/ResultTableController.h"
#include "resulttable/ResultTableModel.h"
#include "resulttable/ResultTableWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using BenchKit::msSince;
using BenchKit::waitIdle;

using BenchKit::print;
using BenchKit::resetPeak;
using BenchKit::statusKb;

// The columns the sort is timed on: one without an index, two with one.
const QStringList SortColumns{QStringLiteral("name"), QStringLiteral("sl"), QStringLiteral("ud")};
constexpr int PageDowns = 12;

// One page down on the table, until its rows are painted.
double pageDown(QTableView* table)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(table, &press);
    table->viewport()->repaint();
    return msSince(timer);
}

// Page downs from a row, the main window let follow first (not timed).
QList<double> pageDownsFrom(ResultTableWindow* window, int row)
{
    QTableView* table = window->table();
    table->setCurrentIndex(window->model()->index(row, 0));
    table->viewport()->repaint();
    QEventLoop loop;
    QTimer::singleShot(ResultTableWindow::FollowDelayMs + 50, &loop, &QEventLoop::quit);
    loop.exec();
    QList<double> out;
    for (int i = 0; i < PageDowns; ++i)
        out.append(pageDown(table));
    return out;
}

double fieldMedian(QList<double> values)
{
    return BenchKit::median(std::move(values));
}

// The child: prints tab-separated figures (see the names in driver()).
int child(const QString& database)
{
    QTemporaryDir dir;
    BenchWindow bench(dir.path(), database);
    if (!bench.start()) {
        std::fprintf(stderr, "start-up ended the program\n");
        return 1;
    }
    MainWindow& main = bench.window();
    waitIdle();

    // (a) floor: the search bar's search with its item shown.
    QElapsedTimer timer;
    timer.start();
    main.search()->search();
    waitIdle();
    const double searchMs = msSince(timer);
    if (!main.results().isShown()) {
        std::fprintf(stderr, "the search found nothing\n");
        return 1;
    }
    const qint64 mainRss = statusKb("VmRSS");
    resetPeak();

    // (a) the table's first screen: the window made, shown and painted.
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    double arrivalMs = -1;
    timer.restart();
    main.resultTable()->action()->trigger();
    ResultTableWindow* window = main.resultTable()->window();
    if (!window) {
        std::fprintf(stderr, "no result table\n");
        return 1;
    }
    window->table()->viewport()->repaint();
    const double firstScreenMs = msSince(timer);
    waitIdle();
    ResultTableModel* model = window->model();
    const int rows = model->totalCount();
    if (model->idsComplete())
        arrivalMs = 0;
    else
        QObject::connect(model, &ResultTableModel::idsArrived, model, [&] {
            if (arrivalMs < 0)
                arrivalMs = msSince(sinceOpen);
        });

    // (b) a page down from the first row, the order perhaps still on its way.
    const bool arrivedBefore = model->idsComplete();
    const QList<double> startBefore = pageDownsFrom(window, 0);
    while (!model->idsComplete()) {
        QEventLoop loop;
        QObject::connect(model, &ResultTableModel::idsArrived, &loop, &QEventLoop::quit);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Every row told to the view (a step per turn of the event loop).
    while (model->rowCount() < model->totalCount())
        QCoreApplication::processEvents();
    const QList<double> start = pageDownsFrom(window, 0);
    const QList<double> middle = pageDownsFrom(window, rows / 2);
    const QList<double> end = pageDownsFrom(window, std::max(0, rows - 1 - PageDowns * 40));

    // (c) the sorted first screen, per column.
    QList<double> sortMs;
    QHeaderView* header = window->table()->horizontalHeader();
    for (const QString& column : SortColumns) {
        const int section = int(model->columns().indexOf(column));
        if (section < 0) {
            sortMs.append(-1);
            continue;
        }
        timer.restart();
        header->setSortIndicator(section, Qt::AscendingOrder);
        window->table()->viewport()->repaint();
        sortMs.append(msSince(timer));
        // The reader of this order runs on; the next sort stops it.
    }
    while (!model->idsComplete()) {
        QEventLoop loop;
        QObject::connect(model, &ResultTableModel::idsArrived, &loop, &QEventLoop::quit);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    pageDownsFrom(window, rows / 2);
    waitIdle();
    const qint64 tableRss = statusKb("VmRSS");
    const qint64 peak = statusKb("VmHWM");

    QStringList out;
    out << QString::number(searchMs, 'f', 3) << QString::number(firstScreenMs, 'f', 3)
        << QString::number(fieldMedian(startBefore), 'f', 3)
        << QString::number(fieldMedian(start), 'f', 3)
        << QString::number(fieldMedian(middle), 'f', 3) << QString::number(fieldMedian(end), 'f', 3)
        << QString::number(*std::max_element(middle.begin(), middle.end()), 'f', 3)
        << QString::number(arrivalMs, 'f', 3) << QString::number(mainRss / 1024.0, 'f', 2)
        << QString::number(tableRss / 1024.0, 'f', 2) << QString::number(peak / 1024.0, 'f', 2)
        << QString::number(rows) << (arrivedBefore ? QStringLiteral("1") : QStringLiteral("0"));
    for (const double ms : sortMs)
        out << QString::number(ms, 'f', 3);
    print(out.join(QLatin1Char('\t')) + QLatin1Char('\n'));
    // The main window's close asks nothing; its settings stay in the temporary folder.
    return 0;
}

QList<double> runChild(const QString& database)
{
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({QStringLiteral("--child"), database});
    process.start();
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "child failed:\n%s", process.readAllStandardError().constData());
        return {};
    }
    QList<double> values;
    for (const QString& part :
         QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char('\t')))
        values.append(part.toDouble());
    return values;
}

// The shell's whole run, process start included, output thrown away.
double runShell(const QString& sqlite3, const QString& database, const QString& sql)
{
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    shell.start(sqlite3, {database, sql});
    if (!shell.waitForFinished(600000) || shell.exitCode() != 0)
        return -1;
    return msSince(timer);
}

QString verdict(double figure, double floor, double limit, const QString& unit)
{
    const double ratio = floor > 0 ? figure / floor : 0;
    return QStringLiteral("%1 %4 | %2 %4 | %3 | ")
               .arg(figure, 0, 'f', 1)
               .arg(floor, 0, 'f', 1)
               .arg(ratio, 0, 'f', 2)
               .arg(unit) +
           QStringLiteral("%1 (%2)").arg(limit, 0, 'f', 2).arg(ratio <= limit ? "met" : "MISSED");
}

int driver(const QStringList& args)
{
    int runs = 5;
    QString sqlite3 = QStringLiteral("sqlite3");
    QString database;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--sqlite3") && i + 1 < args.size())
            sqlite3 = args.at(++i);
        else
            database = QFileInfo(args.at(i)).absoluteFilePath();
    }
    if (database.isEmpty() || !QFileInfo::exists(database)) {
        std::fprintf(stderr, "usage: bench_table [--runs N] [--sqlite3 PATH] DB.dat\n");
        return 2;
    }
    print(QStringLiteral("%1, median of %2 runs (each a fresh process)\n\n")
              .arg(QFileInfo(database).fileName())
              .arg(runs));
    if (runChild(database).isEmpty())
        return 1; // warm-up
    QList<QList<double>> samples;
    for (int i = 0; i < runs; ++i) {
        const QList<double> s = runChild(database);
        if (s.isEmpty())
            return 1;
        samples.append(s);
    }
    auto mid = [&samples](int field) {
        QList<double> values;
        for (const QList<double>& s : samples)
            values.append(s.value(field));
        return BenchKit::median(values);
    };
    QList<double> shell;
    const QString columns = QStringLiteral("id,name,bh,sl,zt,gd,f1,ud");
    for (const QString& column : SortColumns) {
        const QString sql =
            QStringLiteral("SELECT %1 FROM cp WHERE del=0 ORDER BY %2, id LIMIT %3;")
                .arg(columns, column)
                .arg(ResultTableModel::FirstScreen);
        runShell(sqlite3, database, sql); // warm-up
        QList<double> times;
        for (int i = 0; i < runs; ++i)
            times.append(runShell(sqlite3, database, sql));
        shell.append(BenchKit::median(times));
    }

    print(QStringLiteral("rows %1; the whole id order arrived %2 ms after the table was asked for "
                         "(already there before the first page down in %3 of %4 runs)\n\n")
              .arg(mid(11), 0, 'f', 0)
              .arg(mid(7), 0, 'f', 0)
              .arg(std::count_if(samples.begin(), samples.end(),
                                 [](const QList<double>& s) { return s.value(12) > 0; }))
              .arg(runs));
    print(QStringLiteral("| case | figure | floor | ratio | goal |\n|---|---:|---:|---:|---|\n"));
    bool met = true;
    auto row = [&](const QString& what, double figure, double floor, double limit,
                   const QString& unit) {
        met = met && floor > 0 && figure / floor <= limit;
        print(QStringLiteral("| %1 | %2 |\n").arg(what, verdict(figure, floor, limit, unit)));
    };
    row(QStringLiteral("(a) first screen vs the main window's search and first item"), mid(1),
        mid(0), 1.5, QStringLiteral("ms"));
    row(QStringLiteral("(b) page down at the start, order still arriving"), mid(2), 16, 1,
        QStringLiteral("ms"));
    row(QStringLiteral("(b) page down at the start"), mid(3), 16, 1, QStringLiteral("ms"));
    row(QStringLiteral("(b) page down in the middle"), mid(4), 16, 1, QStringLiteral("ms"));
    row(QStringLiteral("(b) page down at the end"), mid(5), 16, 1, QStringLiteral("ms"));
    print(QStringLiteral("| (b) slowest page down in the middle (not a goal) | %1 ms | | | |\n")
              .arg(mid(6), 0, 'f', 1));
    for (int i = 0; i < SortColumns.size(); ++i) {
        row(QStringLiteral("(c) sort by %1 vs sqlite3 ORDER BY %1, id LIMIT %2")
                .arg(SortColumns.at(i))
                .arg(ResultTableModel::FirstScreen),
            mid(13 + i), shell.at(i), 1.2, QStringLiteral("ms"));
    }
    const double rssAbove = mid(9) - mid(8);
    const double peakAbove = mid(10) - mid(8);
    print(QStringLiteral("| (d) VmRSS above the main window's (%1 MiB) | %2 MiB | 50 MiB | %3 | "
                         "1.00 (%4) |\n")
              .arg(mid(8), 0, 'f', 1)
              .arg(rssAbove, 0, 'f', 1)
              .arg(rssAbove / 50, 0, 'f', 2)
              .arg(rssAbove <= 50 ? "met" : "MISSED"));
    print(
        QStringLiteral("| (d) peak above the main window's | %1 MiB | 50 MiB | %2 | 1.00 (%3) |\n")
            .arg(peakAbove, 0, 'f', 1)
            .arg(peakAbove / 50, 0, 'f', 2)
            .arg(peakAbove <= 50 ? "met" : "MISSED"));
    met = met && rssAbove <= 50 && peakAbove <= 50;
    return met ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        AppLook::apply(app);
        return child(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    return driver(app.arguments().mid(1));
}
