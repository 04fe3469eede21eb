// The picture gallery on a large collection: the time from the command to
// the first screen of thumbnails painted, from a warm thumbnail cache, and
// the memory the window adds to the main window's, while it stands and after
// paging to the end of the result.
//
//   bench_gallery [--runs N] [--cache DIR] DB.dat
//
// Pictures (1600 x 1200 JPEG) are made for the picture entries of the first
// rows that have none on disk, in DB.dat.pics; the file itself is not
// changed. Every measurement runs in a fresh process (this program again
// with --child) with the real main window offscreen, after one run that
// fills the cache. Goals: the first screen at most 300 ms; the window at
// most 50 MiB above the main window. Exit status 3 when one is missed.
#include "BenchKit.h"
#include "BenchWindow.h"
#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "common/PreviewImage.h"
#include "gallery/GalleryController.h"
#include "gallery/GalleryModel.h"
#include "gallery/GalleryWindow.h"
#include "store/attachments/StorePaths.h"
#include "store/model/AttachmentList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <functional>

namespace {

using BenchKit::median;
using BenchKit::print;
using BenchKit::statusKb;

constexpr double GoalMs = 300.0;
constexpr double GoalMiB = 50.0;
constexpr int RowsWithPictures = 600;

// Picture files for the picture entries of the first rows, where missing.
int makePictures(const QString& db)
{
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return -1;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "SELECT fj FROM cp WHERE del=0 ORDER BY id LIMIT ?", -1, &stmt,
                       nullptr);
    sqlite3_bind_int(stmt, 1, RowsWithPictures);
    int made = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const QString fj =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        const AttachmentList attachments = AttachmentList::parse(fj);
        for (const QString& entry : attachments.entries()) {
            if (!PreviewImage::isPictureName(entry))
                continue;
            const QString path = StorePaths::attachmentPath(db, entry);
            if (path.isEmpty() || QFileInfo::exists(path))
                break;
            QDir().mkpath(QFileInfo(path).path());
            QImage image(1600, 1200, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient g(0, 0, 1600, 1200);
            g.setColorAt(0, QColor::fromHsv((made * 37) % 360, 120, 220));
            g.setColorAt(1, QColor::fromHsv((made * 37 + 90) % 360, 160, 90));
            p.fillRect(image.rect(), g);
            p.setPen(Qt::white);
            p.setFont(QFont(QStringLiteral("sans"), 160));
            p.drawText(image.rect(), Qt::AlignCenter, QString::number(made));
            p.end();
            if (image.save(path, "JPEG", 85))
                ++made;
            break;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return made;
}

// Runs the event loop until done() or for at most ms.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

// True once no row on screen is still waiting for its thumbnail.
bool firstScreenDone(QListView* view, GalleryModel* model)
{
    const QRect screen = view->viewport()->rect();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r);
        const QRect rect = view->visualRect(index);
        if (rect.top() > screen.bottom())
            break;
        if (!rect.intersects(screen))
            continue;
        if (GalleryModel::State(index.data(GalleryModel::StateRole).toInt()) ==
            GalleryModel::State::Loading)
            return false;
    }
    return model->rowCount() > 0;
}

// One run: prints "ms mainKb galleryKb peakKb".
int child(const QString& db)
{
    QTemporaryDir folder;
    BenchWindow bench(folder.path(), db);
    if (!bench.start())
        return 1;
    bench.window().show();
    pause(50);
    const qint64 mainKb = statusKb("VmRSS");

    GalleryController* gallery = bench.window().gallery();
    QElapsedTimer t;
    t.start();
    gallery->open();
    GalleryWindow* window = gallery->window();
    auto* view = window->findChild<QListView*>(QStringLiteral("galleryView"));
    GalleryModel* model = window->model();
    while (!firstScreenDone(view, model)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (t.elapsed() > 60000)
            return 1;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    pause(100);
    const qint64 galleryKb = statusKb("VmRSS");

    // Page to the end once the ids are all there; memory stays flat.
    waitUntil([&] { return !model->isReadingIds(); }, 60000);
    QScrollBar* bar = view->verticalScrollBar();
    for (int i = 0; i < 200 && bar->value() < bar->maximum(); ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        QCoreApplication::processEvents();
    }
    bar->setValue(bar->maximum());
    pause(300);
    const qint64 peakKb = statusKb("VmHWM");
    print(
        QStringLiteral("%1 %2 %3 %4\n").arg(ms, 0, 'f', 2).arg(mainKb).arg(galleryKb).arg(peakKb));
    return 0;
}

bool runChild(const QString& db, const QString& cache, QStringList* fields)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), db});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return false;
    *fields = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    return fields->size() == 4;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("--child")) {
        AppLook::apply(app);
        return child(args.at(2));
    }
    int runs = 7;
    QString cache = QStringLiteral("/tmp/xiulan-bench/gallery-cache");
    QString db;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--cache") && i + 1 < args.size())
            cache = args.at(++i);
        else
            db = args.at(i);
    }
    if (db.isEmpty()) {
        std::fprintf(stderr, "usage: bench_gallery [--runs N] [--cache DIR] DB.dat\n");
        return 2;
    }
    const int made = makePictures(db);
    if (made < 0) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(db));
        return 1;
    }
    print(QStringLiteral("%1: %2 pictures made for the first %3 rows\n")
              .arg(QFileInfo(db).fileName())
              .arg(made)
              .arg(RowsWithPictures));
    QStringList fields;
    if (!runChild(db, cache, &fields)) { // fills the cache, warms the file
        std::fprintf(stderr, "the first run failed\n");
        return 1;
    }
    print(QStringLiteral("  cold cache (first run): first screen %1 ms\n").arg(fields.at(0)));
    QList<double> ms, main, shown, peak;
    for (int i = 0; i < runs; ++i) {
        if (!runChild(db, cache, &fields))
            return 1;
        ms.append(fields.at(0).toDouble());
        main.append(fields.at(1).toDouble() / 1024.0);
        shown.append(fields.at(2).toDouble() / 1024.0);
        peak.append(fields.at(3).toDouble() / 1024.0);
    }
    const double firstMs = median(ms);
    const double added = median(shown) - median(main);
    const double addedPeak = median(peak) - median(main);
    print(QStringLiteral("  warm cache, median of %1: first screen %2 ms (goal <= %3 ms)\n")
              .arg(runs)
              .arg(firstMs, 0, 'f', 1)
              .arg(GoalMs));
    print(
        QStringLiteral("  memory: main window %1 MiB; with the gallery %2 MiB (+%3, goal <= +%4); "
                       "peak after paging to the end %5 MiB (+%6)\n")
            .arg(median(main), 0, 'f', 1)
            .arg(median(shown), 0, 'f', 1)
            .arg(added, 0, 'f', 1)
            .arg(GoalMiB)
            .arg(median(peak), 0, 'f', 1)
            .arg(addedPeak, 0, 'f', 1));
    const bool met = firstMs <= GoalMs && addedPeak <= GoalMiB;
    print(met ? QStringLiteral("goals met\n") : QStringLiteral("GOAL MISSED\n"));
    return met ? 0 : 3;
}
