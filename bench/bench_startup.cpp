// Times the real main window, offscreen: start-up until the first item is
// shown and until the window is idle, against a bare window of the same size,
// and a contains search over the names, against the sqlite3 shell running the
// same LIKE query on the same file (which scans; the program uses its index).
//
//   bench_startup [--runs N] [--keyword K] [--sqlite3 PATH] EMPTY.dat DB.dat...
//
// The goal's floor is the same bare window showing one line of Chinese text,
// so it too loads the fonts the program cannot start without; the window
// without text is printed beside it for comparison.
//
// Every measurement runs in a fresh process (this program started again with
// --startup or --search), so no cache of an earlier run flatters the next.
// One warm-up run per case goes first, so every case sees the file in the
// page cache; the figures are medians.
#include "BenchKit.h"
#include "FixedClock.h"
#include "NullShell.h"
#include "ScriptedDialogService.h"
#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "browse/ItemViewController.h"
#include "browse/SearchController.h"
#include "platform/Services.h"
#include "platform/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

using BenchKit::msSince;
using BenchKit::waitIdle;

using BenchKit::print;

const QString DefaultKeyword = QStringLiteral("青花");
const QString NotFound = QStringLiteral("没有找到符合要求的藏品记录！");
const QString FloorText = QStringLiteral("岫澜收藏 · 用心珍藏每一件藏品");
constexpr double StartupLimit = 1.5; // x the window with Chinese text
constexpr double SearchLimit = 1.3;  // x the sqlite3 shell
constexpr int NameField = 2;         // "藏品名称" in the optional-field list

// What a child process measured.
struct Sample {
    double ms = 0;
    double wallMs = 0;    // the whole child process, library loading included
    double countedMs = 0; // until the window is idle (the count is exact from the start)
    double peakMiB = 0;   // the child's peak resident memory
    double cpuMs = 0;     // the child's processor time until it printed, loading included
    QString shown;        // the name in Text2 afterwards
    QString count;        // the result count in the status line
};

// A window on the collection in its own program folder and settings file.
class Harness {
public:
    explicit Harness(const QString& database)
        : m_settings(m_dir.filePath(QStringLiteral("settings.ini")))
    {
        m_settings.setValue(QStringLiteral("DataPathName"), database);
        m_settings.setValue(QStringLiteral("AdminLogin"), QStringLiteral("N"));
        m_settings.sync();
        m_dialogs.expectMessage(NotFound); // the empty collection's start
        m_services.dialogs = &m_dialogs;
        m_services.settings = &m_settings;
        m_services.shell = &m_shell;
        m_services.clock = &m_clock;
        m_services.appPath = m_dir.path();
    }

    // Constructs the window and runs its start-up; the window stays open.
    double start()
    {
        QElapsedTimer timer;
        timer.start();
        m_window = std::make_unique<MainWindow>(m_services);
        m_started = m_window->start();
        return msSince(timer);
    }

    bool started() const { return m_started; }
    QString text(const char* name) const
    {
        auto* edit = m_window->findChild<QLineEdit*>(QLatin1String(name));
        return edit ? edit->text() : QString();
    }
    QString label(const char* name) const
    {
        auto* l = m_window->findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QString();
    }
    MainWindow& window() { return *m_window; }
    // Until the events the start-up left are handled: the window idle.
    double finishCounting(double shownMs)
    {
        QElapsedTimer timer;
        timer.start();
        waitIdle();
        return shownMs + msSince(timer);
    }

private:
    QTemporaryDir m_dir;
    Settings m_settings;
    ScriptedDialogService m_dialogs;
    NullShell m_shell;
    FixedClock m_clock;
    Services m_services;
    std::unique_ptr<MainWindow> m_window;
    bool m_started = false;
};

// Processor time of this process so far (user and system): on a machine
// shared with other work it moves far less than the wall time.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A window of the same size and nothing else, or with one line of Chinese
// text in the program's font: the floor.
int childBare(bool withText)
{
    QElapsedTimer timer;
    timer.start();
    QWidget window;
    window.resize(800, 586);
    if (withText) {
        auto* label = new QLabel(FloorText, &window);
        label->setGeometry(16, 16, 400, 24);
    }
    window.show();
    waitIdle();
    const double ms = msSince(timer);
    print(QStringLiteral("%1\t%1\t\t\t%2\t%3\n")
              .arg(ms, 0, 'f', 3)
              .arg(peakMiB(), 0, 'f', 1)
              .arg(cpuMs(), 0, 'f', 3));
    return 0;
}

int childStartup(const QString& database)
{
    Harness h(database);
    const double ms = h.start();
    if (!h.started()) {
        std::fprintf(stderr, "start-up ended the program\n");
        return 1;
    }
    const double counted = h.finishCounting(ms);
    print(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
              .arg(ms, 0, 'f', 3)
              .arg(counted, 0, 'f', 3)
              .arg(h.label("Label8"), h.text("Text2"))
              .arg(peakMiB(), 0, 'f', 1)
              .arg(cpuMs(), 0, 'f', 3));
    return 0;
}

int childSearch(const QString& database, const QString& keyword)
{
    Harness h(database);
    h.start();
    auto* field = h.window().findChild<QComboBox*>(QStringLiteral("Combo4"));
    auto* box = h.window().findChild<QLineEdit*>(QStringLiteral("Text0"));
    auto* button = h.window().findChild<QAbstractButton*>(QStringLiteral("XPButton99"));
    if (!h.started() || !field || !box || !button) {
        std::fprintf(stderr, "the search bar is not there\n");
        return 1;
    }
    field->setCurrentIndex(NameField);
    box->setText(keyword);
    QElapsedTimer timer;
    timer.start();
    button->click();
    const double ms = msSince(timer);
    const double counted = h.finishCounting(ms);
    print(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
              .arg(ms, 0, 'f', 3)
              .arg(counted, 0, 'f', 3)
              .arg(h.label("Label8"), h.text("Text2"))
              .arg(peakMiB(), 0, 'f', 1)
              .arg(cpuMs(), 0, 'f', 3));
    return 0;
}

std::optional<Sample> runChild(const QStringList& args)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(args);
    QElapsedTimer timer;
    timer.start();
    child.start();
    const bool finished = child.waitForFinished(600000);
    const double wallMs = msSince(timer);
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        // The platform plugin's chatter is shown only when something went wrong.
        std::fprintf(stderr, "child failed: %s\n%s", args.join(u' ').toUtf8().constData(),
                     child.readAllStandardError().constData());
        return std::nullopt;
    }
    const QStringList parts =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u'\t');
    Sample s;
    s.ms = parts.value(0).toDouble();
    s.countedMs = parts.value(1).toDouble();
    s.wallMs = wallMs;
    s.count = parts.value(2);
    s.shown = parts.value(3);
    s.peakMiB = parts.value(4).toDouble();
    s.cpuMs = parts.value(5).toDouble();
    return s;
}

// The shell's whole run, process start included, output thrown away.
std::optional<Sample> runShell(const QString& sqlite3, const QString& database,
                               const QString& keyword)
{
    QString escaped = keyword;
    escaped.replace(u'\'', QStringLiteral("''"));
    const QString sql =
        QStringLiteral("SELECT * FROM cp WHERE del=0 AND name LIKE '%%1%' ORDER BY id;")
            .arg(escaped);
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    shell.start(sqlite3, {database, sql});
    if (!shell.waitForFinished(600000) || shell.exitCode() != 0) {
        std::fprintf(stderr, "%s failed on %s\n", sqlite3.toUtf8().constData(),
                     database.toUtf8().constData());
        return std::nullopt;
    }
    Sample s;
    s.ms = msSince(timer);
    return s;
}

template <typename Run> std::optional<Sample> median(int runs, Run run)
{
    if (!run()) // warm-up: the file into the page cache, the libraries loaded
        return std::nullopt;
    QList<Sample> samples;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Sample> s = run();
        if (!s)
            return std::nullopt;
        samples.append(*s);
    }
    auto middle = [&samples](double Sample::*field) {
        QList<double> values;
        for (const Sample& s : samples)
            values.append(s.*field);
        std::sort(values.begin(), values.end());
        const qsizetype half = values.size() / 2;
        return values.size() % 2 ? values.at(half) : (values.at(half - 1) + values.at(half)) / 2;
    };
    Sample m = samples.at(samples.size() / 2);
    m.ms = middle(&Sample::ms);
    m.wallMs = middle(&Sample::wallMs);
    m.countedMs = middle(&Sample::countedMs);
    m.peakMiB = middle(&Sample::peakMiB);
    m.cpuMs = middle(&Sample::cpuMs);
    return m;
}

QString figure(double ms)
{
    return QString::number(ms, 'f', ms < 100 ? 1 : 0);
}

QString verdict(double ratio, double limit)
{
    return QStringLiteral("%1 x (limit %2 x, %3)")
        .arg(ratio, 0, 'f', 2)
        .arg(limit, 0, 'f', 1)
        .arg(ratio <= limit ? QStringLiteral("met") : QStringLiteral("MISSED"));
}

int driver(const QStringList& args)
{
    int runs = 5;
    QString keyword = DefaultKeyword;
    QString sqlite3 = QStringLiteral("sqlite3");
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else if (a == QLatin1String("--keyword") && i + 1 < args.size())
            keyword = args.at(++i);
        else if (a == QLatin1String("--sqlite3") && i + 1 < args.size())
            sqlite3 = args.at(++i);
        else
            files.append(QFileInfo(a).absoluteFilePath());
    }
    if (files.size() < 2) {
        std::fprintf(stderr, "usage: bench_startup [--runs N] [--keyword K] [--sqlite3 PATH] "
                             "EMPTY.dat DB.dat...\n");
        return 2;
    }
    for (const QString& f : files) {
        if (!QFileInfo::exists(f)) {
            std::fprintf(stderr, "%s: no such file\n", f.toUtf8().constData());
            return 1;
        }
    }

    print(QStringLiteral("median of %1 runs, keyword \"%2\"\n\n").arg(runs).arg(keyword));
    const std::optional<Sample> bare =
        median(runs, [&] { return runChild({QStringLiteral("--bare")}); });
    const std::optional<Sample> floor =
        median(runs, [&] { return runChild({QStringLiteral("--bare-text")}); });
    const std::optional<Sample> empty = median(runs, [&] {
        return runChild({QStringLiteral("--startup"), files.first()});
    });
    if (!bare || !floor || !empty)
        return 1;
    print(QStringLiteral("| collection | items | start-up ms | to idle ms | whole process ms | vs "
                         "bare window | vs window with Chinese text | processor ms | its ratio | "
                         "peak MiB | search ms | found | sqlite3 shell ms | vs shell |\n"
                         "|---|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---|\n"));
    print(QStringLiteral("| bare %1 x %2 window | | | %3 | %4 | | | %5 | | %6 | | | | |\n")
              .arg(800)
              .arg(586)
              .arg(figure(bare->countedMs), figure(bare->wallMs), figure(bare->cpuMs))
              .arg(bare->peakMiB, 0, 'f', 1));
    print(
        QStringLiteral("| the same with Chinese text | | | %1 | %2 | %3 | | %4 | | %5 | | | | |\n")
            .arg(figure(floor->countedMs), figure(floor->wallMs),
                 QString::number(floor->wallMs / bare->wallMs, 'f', 2), figure(floor->cpuMs))
            .arg(floor->peakMiB, 0, 'f', 1));
    const double emptyRatio = empty->wallMs / floor->wallMs;
    print(QStringLiteral("| %1 | 0 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | | | | |\n")
              .arg(QFileInfo(files.first()).fileName(), figure(empty->ms), figure(empty->countedMs),
                   figure(empty->wallMs), QString::number(empty->wallMs / bare->wallMs, 'f', 2),
                   verdict(emptyRatio, StartupLimit), figure(empty->cpuMs),
                   QString::number(empty->cpuMs / floor->cpuMs, 'f', 2))
              .arg(empty->peakMiB, 0, 'f', 1));

    bool allMet = emptyRatio <= StartupLimit;
    QStringList shown;
    for (const QString& file : files.mid(1)) {
        const auto startup = median(runs, [&] {
            return runChild({QStringLiteral("--startup"), file});
        });
        const auto search = median(runs, [&] {
            return runChild({QStringLiteral("--search"), file, keyword});
        });
        const auto shell = median(runs, [&] { return runShell(sqlite3, file, keyword); });
        if (!startup || !search || !shell)
            return 1;
        const double startRatio = startup->wallMs / floor->wallMs;
        const double searchRatio = search->ms / shell->ms;
        allMet = allMet && startRatio <= StartupLimit && searchRatio <= SearchLimit;
        const QString name = QFileInfo(file).fileName();
        print(
            QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 | %12 | %13 | "
                           "%14 |\n")
                .arg(name, startup->count, figure(startup->ms), figure(startup->countedMs),
                     figure(startup->wallMs),
                     QString::number(startup->wallMs / bare->wallMs, 'f', 2),
                     verdict(startRatio, StartupLimit), figure(startup->cpuMs),
                     QString::number(startup->cpuMs / floor->cpuMs, 'f', 2))
                .arg(QString::number(startup->peakMiB, 'f', 1), figure(search->countedMs),
                     search->count, figure(shell->ms), verdict(searchRatio, SearchLimit)));
        shown.append(QStringLiteral("%1: first item \"%2\", last found \"%3\"")
                         .arg(name, startup->shown, search->shown));
    }
    print(QStringLiteral("\n%1\n").arg(shown.join(u'\n')));
    return allMet ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    const bool child =
        (argc >= 2 && (qstrcmp(argv[1], "--bare") == 0 || qstrcmp(argv[1], "--bare-text") == 0)) ||
        (argc >= 3 && (qstrcmp(argv[1], "--startup") == 0 || qstrcmp(argv[1], "--search") == 0));
    if (!child) {
        QCoreApplication app(argc, argv);
        return driver(app.arguments().mid(1));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLook::apply(app);
    const QStringList args = app.arguments();
    if (args.at(1) == QLatin1String("--bare") || args.at(1) == QLatin1String("--bare-text"))
        return childBare(args.at(1) == QLatin1String("--bare-text"));
    if (args.at(1) == QLatin1String("--startup"))
        return childStartup(args.at(2));
    return childSearch(args.at(2), args.value(3, DefaultKeyword));
}
