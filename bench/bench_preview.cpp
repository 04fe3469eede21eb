// The attachment preview of large pictures: a 6000 x 4000 JPEG and a
// 12000 x 9000 PNG. For each, the time from the click on its List1 entry to
// the picture painted in the real main window (offscreen), and the peak
// memory growth of the process meanwhile, against QImageReader decoding the
// same file at the shown size alone.
//
//   bench_preview [--runs N] [--dir DIR]
//
// The pictures are made once in DIR (default /tmp/xiulan-bench/preview).
// Every measurement runs in a fresh process (this program again with
// --window, --decode or --full), one warm-up run per case first, so the file
// is in the page cache; the figures are medians. Exit status 3 when a goal
// is missed.
#include "BenchKit.h"
#include "BenchWindow.h"
#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "common/PreviewFit.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using BenchKit::median;
using BenchKit::print;
using BenchKit::resetPeak;
using BenchKit::statusKb;

// A photograph-like picture: smooth colour fields with fine grain.
QImage makePicture(const QSize& size)
{
    // Format_RGB888 stores three bytes per pixel, so pixel x of a scan line starts at byte 3 * x.
    QImage image(size, QImage::Format_RGB888);
    // A fixed seed gives the same picture on every run, so each benchmark decodes identical bytes.
    quint32 seed = 12345;
    const double w = size.width();
    const double h = size.height();
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = image.scanLine(y);
        const double fy = y / h;
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top three bits of the seed are 0..7, so the grain runs from -4 to 3.
            const int grain = int(seed >> 29) - 4;
            const double fx = x / w;
            // The sine is mapped from -1..1 into 0..1, so each channel stays near its base. For
            // example, at fx = 1 and wave = 1, red is 40 + 180 = 220 before grain.
            const double wave = std::sin(fx * 9.0 + fy * 4.0) * 0.5 + 0.5;
            // The clamp keeps each channel within 0..255 after the grain is added.
            line[3 * x] = uchar(std::clamp(int(40 + 180 * fx * wave) + grain, 0, 255));
            line[3 * x + 1] = uchar(std::clamp(int(60 + 150 * fy) + grain, 0, 255));
            line[3 * x + 2] = uchar(std::clamp(int(200 - 150 * wave * fy) + grain, 0, 255));
        }
    }
    return image;
}

bool ensurePicture(const QString& path, const QSize& size, const char* format)
{
    // QFileInfo reports size 0 for a missing file, so only a missing or empty picture is made; an
    // existing one is reused across runs.
    if (QFileInfo(path).size() > 0)
        return true;
    print(
        QStringLiteral("making %1 (%2 x %3) ...\n").arg(path).arg(size.width()).arg(size.height()));
    // The picture is written under a .part name and renamed only after a full write. An
    // interrupted write therefore never leaves a non-empty file that the size check above would
    // accept.
    QImageWriter writer(path + QStringLiteral(".part"), format);
    // PNG is written with quality 60 and JPEG with 90.
    writer.setQuality(format == QByteArray("png") ? 60 : 90);
    if (!writer.write(makePicture(size)))
        return false;
    return QFile::rename(path + QStringLiteral(".part"), path);
}

bool makeCollection(const QString& path, const QString& fj)
{
    // The callback fills the new collection with one category and one item whose fj column lists
    // the attachments.
    return BenchKit::makeCollection(path, [&fj](sqlite3* db) {
        sqlite3_stmt* add = nullptr;
        // The category's pid is set to its own id.
        bool ok = sqlite3_exec(db, "INSERT INTO fl (fname) VALUES ('瓷器'); UPDATE fl SET pid=id;",
                               nullptr, nullptr, nullptr) == SQLITE_OK;
        ok = ok && sqlite3_prepare_v2(db,
                                      "INSERT INTO cp (name, sl, f1, ad, ud, fj) VALUES "
                                      "('青花梅瓶', 1, 1, '2026-12-01 10:00:00', "
                                      "'2026-12-01 10:00:00', ?)",
                                      -1, &add, nullptr) == SQLITE_OK;
        if (ok) {
            const QByteArray utf8 = fj.toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the local utf8
            // buffer can go out of scope.
            sqlite3_bind_text(add, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(add) == SQLITE_DONE;
        }
        // Runs on every path; sqlite3_finalize on a null statement does nothing.
        sqlite3_finalize(add);
        return ok;
    });
}

// Child: the real window showing an item whose last attachment is a small
// picture; the click on the large one, timed until it is painted.
int windowChild(const QString& file)
{
    // The temporary folder and everything in it are removed when the child returns.
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("db.dat"));
    const QString month = data + QStringLiteral(".pics/202612");
    QDir().mkpath(month);
    const QString big = QStringLiteral("1_big.") + QFileInfo(file).suffix();
    // A symbolic link points at the large picture instead of copying it, so the file already in
    // the page cache is the one that is read.
    if (!QFile::link(QFileInfo(file).absoluteFilePath(), month + QLatin1Char('/') + big))
        return 1;
    // The small picture is the item's last attachment, so the window opens on it and the timed
    // click only has to show the large one.
    QImage(32, 24, QImage::Format_RGB32).save(month + QStringLiteral("/1_small.png"));
    // The fj text lists the large picture first and the small one last, each under the month
    // folder.
    if (!makeCollection(data, QStringLiteral("|202612\\%1|202612\\1_small.png|").arg(big)))
        return 1;

    BenchWindow bench(dir.path(), data);
    MainWindow& window = bench.window();
    ScriptedDialogService& dialogs = bench.dialogs();
    bench.clock().setFixed(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    window.start();
    QCoreApplication::processEvents();
    auto* list = window.findChild<QListWidget*>(QStringLiteral("List1"));
    auto* picture0 = window.findChild<QFrame*>(QStringLiteral("Picture0"));
    auto* image0 = window.findChild<QLabel*>(QStringLiteral("Image0"));
    // The list must hold the two attachments with the small one (row 1) current and no dialog
    // raised. Any other state exits with 1, which the parent's runChild treats as a failure.
    if (!list || list->count() != 2 || list->currentRow() != 1 || !dialogs.problems().isEmpty())
        return 1;

    // The click lands in the centre of row 0, the large picture.
    const QPoint at = list->visualItemRect(list->item(0)).center();
    // The peak is reset just before the click, so VmHWM minus this baseline is the growth in kB
    // caused by showing the picture.
    const qint64 before = resetPeak();
    QElapsedTimer t;
    t.start();
    QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press and release synchronously, so the list's selection handling has
    // run before the clock is read.
    QApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &release);
    // repaint paints at once rather than scheduling an update, so the painting falls inside the
    // timed span.
    picture0->repaint();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const qint64 peak = statusKb("VmHWM");
    // The checks come after the clock stops, so they add nothing to the figure.
    if (list->currentRow() != 0 || !image0->isVisible() || image0->pixmap().isNull())
        return 1;
    // The output fields are ms, kB of growth, the label's size and the frame's content box. The
    // parent reads the first two as the sample and the last four from rest.
    print(QStringLiteral("%1 %2 %3 %4 %5 %6\n")
              .arg(ms, 0, 'f', 3)
              .arg(peak - before)
              .arg(image0->width())
              .arg(image0->height())
              .arg(picture0->contentsRect().width())
              .arg(picture0->contentsRect().height()));
    return 0;
}

// Child: QImageReader alone, at the given size (full size when none).
int decodeChild(const QString& file, const QSize& size)
{
    // The format's plugin is loaded before the clock starts, as in the window.
    {
        // The probe encodes an 8 x 8 image in the file's own format into memory and decodes it
        // back. This loads the format's plugin outside the timed span.
        QImageReader probe(file);
        const QByteArray format = probe.format();
        QByteArray tiny;
        QBuffer buffer(&tiny);
        buffer.open(QIODevice::ReadWrite);
        QImage(8, 8, QImage::Format_RGB32).save(&buffer, format.constData());
        buffer.seek(0);
        QImageReader(&buffer, format).read();
    }
    const qint64 before = resetPeak();
    QElapsedTimer t;
    t.start();
    QImageReader reader(file);
    reader.setAutoTransform(true);
    // With a valid size the reader decodes straight to the shown size, matching what the window
    // displays.
    if (size.isValid())
        reader.setScaledSize(size);
    else
        QImageReader::setAllocationLimit(0);
    const QImage image = reader.read();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const qint64 peak = statusKb("VmHWM");
    if (image.isNull())
        return 1;
    // The output matches the window child's format without the box fields, so runChild parses both
    // the same way.
    print(QStringLiteral("%1 %2 %3 %4\n")
              .arg(ms, 0, 'f', 3)
              .arg(peak - before)
              .arg(image.width())
              .arg(image.height()));
    return 0;
}

// One child's result: time, peak growth in kB, and any further output fields as text.
struct Sample {
    double ms = 0;
    double kb = 0;
    QStringList rest;
};

bool runChild(const QStringList& args, Sample* out)
{
    QProcess child;
    // The child's stderr goes straight to this process's stderr; only its stdout is captured and
    // parsed.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    // A timeout of 600000 ms (ten minutes), a crash or a non-zero exit code all count as a failed
    // run.
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
        return false;
    }
    const QStringList fields =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    if (fields.size() < 2)
        return false;
    out->ms = fields.at(0).toDouble();
    out->kb = fields.at(1).toDouble();
    out->rest = fields.mid(2);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // An offscreen platform is set only when none was chosen, so a real display can still be
    // requested.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child modes are recognised before option parsing, since the parent starts this same
    // program with these arguments.
    if (args.size() >= 3 && args.at(1) == QLatin1String("--window")) {
        AppLook::apply(app);
        return windowChild(args.at(2));
    }
    if (args.size() >= 5 && args.at(1) == QLatin1String("--decode"))
        return decodeChild(args.at(2), QSize(args.at(3).toInt(), args.at(4).toInt()));
    if (args.size() >= 3 && args.at(1) == QLatin1String("--full"))
        return decodeChild(args.at(2), QSize());

    int runs = 9;
    QString dir = QStringLiteral("/tmp/xiulan-bench/preview");
    // Options are read in pairs from index 1. An unknown pair is skipped, and a final lone
    // argument is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--dir"))
            dir = args.at(i + 1);
    }
    QDir().mkpath(dir);
    const struct {
        QString file;
        QSize size;
        const char* format;
    } cases[] = {
        {dir + QStringLiteral("/photo-6000x4000.jpg"), QSize(6000, 4000), "jpeg"},
        {dir + QStringLiteral("/scan-12000x9000.png"), QSize(12000, 9000), "png"},
    };

    bool met = true;
    for (const auto& c : cases) {
        if (!ensurePicture(c.file, c.size, c.format)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(c.file));
            return 1;
        }
        Sample warm;
        // The warm-up window run also supplies the shown size and the box. Every decode run then
        // uses that shown size.
        if (!runChild({QStringLiteral("--window"), c.file}, &warm) || warm.rest.size() < 4)
            return 1;
        const QSize shown(warm.rest.at(0).toInt(), warm.rest.at(1).toInt());
        const QSize box(warm.rest.at(2).toInt(), warm.rest.at(3).toInt());
        const QStringList decodeArgs = {QStringLiteral("--decode"), c.file,
                                        QString::number(shown.width()),
                                        QString::number(shown.height())};
        Sample ignored;
        // The warm-up decode only fills the cache, so its result and any failure are ignored.
        runChild(decodeArgs, &ignored);

        QList<double> windowMs, windowKb, decodeMs, decodeKb, fullMs, fullKb;
        // Each round runs one window child and one decode child back to back, so any drift affects
        // both series alike.
        for (int i = 0; i < runs; ++i) {
            Sample w, d;
            if (!runChild({QStringLiteral("--window"), c.file}, &w) || !runChild(decodeArgs, &d))
                return 1;
            windowMs.append(w.ms);
            windowKb.append(w.kb);
            decodeMs.append(d.ms);
            decodeKb.append(d.kb);
        }
        // At most three full-size decodes are run, and failed ones are skipped, so fullMs may end
        // up empty.
        for (int i = 0; i < std::min(runs, 3); ++i) {
            Sample f;
            if (runChild({QStringLiteral("--full"), c.file}, &f)) {
                fullMs.append(f.ms);
                fullKb.append(f.kb);
            }
        }
        const double wm = median(windowMs);
        const double dm = median(decodeMs);
        const double growthMb = median(windowKb) / 1024.0;
        // The time goal compares medians. For example, a 80 ms decode allows the window up to 120
        // ms.
        const bool timeMet = wm <= 1.5 * dm;
        // Only the window's median growth is held to the limit of 40 MB (40960 kB).
        const bool memoryMet = growthMb < 40.0;
        // Once any case misses a goal, met stays false for the rest of the run.
        met = met && timeMet && memoryMet;
        print(QStringLiteral("%1 (%2 MB), shown %3 x %4 in a %5 x %6 box, median of %7:\n")
                  .arg(QFileInfo(c.file).fileName())
                  .arg(QFileInfo(c.file).size() / 1048576.0, 0, 'f', 1)
                  .arg(shown.width())
                  .arg(shown.height())
                  .arg(box.width())
                  .arg(box.height())
                  .arg(runs));
        print(QStringLiteral("  click to picture shown:         %1 ms, peak growth %2 MB\n")
                  .arg(wm, 0, 'f', 1)
                  .arg(growthMb, 0, 'f', 1));
        print(QStringLiteral("  QImageReader at the shown size: %1 ms, peak growth %2 MB\n")
                  .arg(dm, 0, 'f', 1)
                  .arg(median(decodeKb) / 1024.0, 0, 'f', 1));
        if (!fullMs.isEmpty())
            print(QStringLiteral("  (full-size decode, for scale:   %1 ms, peak growth %2 MB)\n")
                      .arg(median(fullMs), 0, 'f', 1)
                      .arg(median(fullKb) / 1024.0, 0, 'f', 1));
        print(QStringLiteral("  time %1 x the decode alone (goal 1.5 x, %2); growth %3\n")
                  .arg(wm / dm, 0, 'f', 2)
                  .arg(timeMet ? QStringLiteral("met") : QStringLiteral("MISSED"))
                  .arg(memoryMet ? QStringLiteral("under 40 MB (met)")
                                 : QStringLiteral("40 MB or more (MISSED)")));
    }
    // Exit status 3 means every child ran but at least one goal was missed; child failures return
    // 1 earlier.
    return met ? 0 : 3;
}
