// Times the search bar's search in the real main window (offscreen) as the
// user sees it: from the click on the search button until the status line's
// count label is painted with the exact count. The floor is the same
// criteria run in-process on the window's own connection (the result set,
// its last row read), measured in the same rounds.
//
//   bench_winsearch [--runs N] DB.dat...
//
// Each collection is copied into a temporary folder first (the window takes
// a lock beside its file); the attachment files named by the items a search
// ends on are made there (a 4000 x 3000 JPEG photo, a 2000 x 1500 PNG, a
// small PDF), so the preview shows what a real collection shows. Rounds interleave the keywords
// and, per keyword, the floor and the window. Goal: the window within the floor plus one frame
// (16.7 ms); the exit status is 3 when a median misses it.
#include "BenchKit.h"
#include "BenchWindow.h"
#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "attachments/AttachmentEntry.h"
#include "browse/SearchController.h"
#include "browse/SearchResults.h"
#include "store/collection/Collection.h"
#include "store/database/Database.h"
#include "store/model/AttachmentList.h"
#include "store/model/FieldTable.h"
#include "store/model/Item.h"
#include "store/search/RecordSet.h"
#include "store/search/SearchQuery.h"
#include "store/search/TextMemory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using BenchKit::msSince;
using BenchKit::waitIdle;

using BenchKit::median;
using BenchKit::print;

struct Case {
    const char* column;
    const char* keyword;
};

// Two CJK characters, one, three, and a Latin text in the custom numbers.
constexpr Case Cases[] = {
    {"name", "清代"},
    {"name", "瓶"},
    {"name", "缠枝莲"},
    {"bh", "yp-2015"},
};
constexpr double FrameMs = 1000.0 / 60.0;

// Notes when a label is painted showing a given text, and when the update
// of its window that painted it has ended (the backing store flushed), be
// it in the event loop or forced within a handler.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QLabel* label) : m_label(label), m_window(label->window())
    {
        m_label->installEventFilter(this);
        m_window->installEventFilter(this);
    }

    void arm(const QString& text, const QElapsedTimer* clock)
    {
        m_text = text;
        m_clock = clock;
        m_paintedMs = -1;
        m_shownMs = -1;
    }
    double paintedMs() const { return m_paintedMs; }
    double shownMs() const { return m_shownMs; }

    // Runs the event loop until the paint has ended (or 10 s passed).
    void wait()
    {
        if (m_shownMs >= 0)
            return;
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        m_loop = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_clock || m_shownMs >= 0)
            return false;
        if (watched == m_label && event->type() == QEvent::Paint && m_paintedMs < 0 &&
            m_label->text() == m_text)
            m_paintedMs = msSince(*m_clock);
        if (watched == m_window && event->type() == QEvent::UpdateRequest && !m_updating) {
            // The window handles its update here, so its end is seen.
            m_updating = true;
            static_cast<QObject*>(m_window)->event(event); // public in QObject
            m_updating = false;
            if (m_paintedMs >= 0) {
                m_shownMs = msSince(*m_clock);
                if (m_loop)
                    m_loop->quit();
            }
            return true;
        }
        return false;
    }

private:
    QLabel* m_label;
    QWidget* m_window;
    QString m_text;
    const QElapsedTimer* m_clock = nullptr;
    double m_paintedMs = -1;
    double m_shownMs = -1;
    bool m_updating = false;
    QEventLoop* m_loop = nullptr;
};

// Attachment files as a camera and a scanner give them: a photo of 4000 x
// 3000 as JPEG, a detail of 2000 x 1500 as PNG, a small PDF.
class Samples {
public:
    explicit Samples(const QString& folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        QImage photo(4000, 3000, QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < photo.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 28);
                line[x] = qRgb((x / 16 + grain) & 255, (y / 12 + grain) & 255,
                               ((x + y) / 28 + grain) & 255);
            }
        }
        m_ok = photo.save(path("jpg"), "JPEG", 90) &&
               photo.scaled(2000, 1500).save(path("png"), "PNG");
        QFile pdf(path("pdf"));
        m_ok = m_ok && pdf.open(QIODevice::WriteOnly) && pdf.write("%PDF-1.4\n%%EOF\n") > 0;
    }

    bool ok() const { return m_ok; }
    // The sample with the entry's kind (the PDF for any other).
    QString forName(const QString& entry) const
    {
        const QString suffix = QFileInfo(entry).suffix().toLower();
        return path(suffix == QLatin1String("jpg") || suffix == QLatin1String("png")
                        ? suffix.toLatin1().constData()
                        : "pdf");
    }

private:
    QString path(const char* suffix) const
    {
        return m_folder + QStringLiteral("/sample.") + QLatin1String(suffix);
    }

    QString m_folder;
    bool m_ok = false;
};

// The in-process floor: the search as the store runs it, its last row read.
bool floorOnce(Database& db, const store::SearchCriteria& criteria, double* ms, int* count,
               Item* last)
{
    QElapsedTimer timer;
    timer.start();
    StoreError error;
    auto rs = store::SearchQuery::run(db, criteria, &error, SearchResults::ListLimit);
    if (!rs) {
        std::fprintf(stderr, "search failed: %s\n", error.description().toUtf8().constData());
        return false;
    }
    rs->moveLast();
    if (!rs->isEmpty() && !rs->readItem(last, &error))
        return false;
    *count = rs->recordCount();
    *ms = msSince(timer);
    return true;
}

// A left click on the button, as the mouse gives it.
void click(QAbstractButton* button)
{
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

struct Figures {
    QList<double> floor;
    QList<double> returned; // the click handled, before any event-loop turn
    QList<double> painted;  // the count label painted
    QList<double> shown;    // the paint holding it ended
    int count = 0;
};

int runFile(const QString& file, int runs, bool* allMet)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("db.dat"));
    print(QStringLiteral("\n%1: copying into %2\n").arg(file, dir.path()));
    if (!QFile::copy(file, data)) {
        std::fprintf(stderr, "%s: not copied\n", qPrintable(file));
        return 1;
    }
    QDir().mkpath(data + QStringLiteral(".pics"));

    BenchWindow bench(dir.path(), data);
    if (!bench.start()) {
        std::fprintf(stderr, "start-up ended the program\n");
        return 1;
    }
    MainWindow& window = bench.window();
    waitIdle();
    auto* field = window.findChild<QComboBox*>(QStringLiteral("Combo4"));
    auto* keyword = window.findChild<QLineEdit*>(QStringLiteral("Text0"));
    auto* button = window.findChild<QAbstractButton*>(QStringLiteral("XPButton99"));
    auto* countLabel = window.findChild<QLabel*>(QStringLiteral("Label8"));
    Database* db = window.collection().database();
    if (!field || !keyword || !button || !countLabel || !db) {
        std::fprintf(stderr, "the search bar is not there\n");
        return 1;
    }
    // A large collection reads its copies of the searched texts in the
    // background: the searches are timed with them in place.
    if (TextMemory* memory = TextMemory::existing(*db)) {
        for (const char* column : {"name", "bh"}) {
            memory->prepare(QLatin1String(column));
            memory->waitUntilHeld(QLatin1String(column));
        }
    }
    PaintWatch watch(countLabel);
    const Samples samples(dir.filePath(QStringLiteral("samples")));
    if (!samples.ok()) {
        std::fprintf(stderr, "the sample attachments were not made\n");
        return 1;
    }

    QList<Figures> figures(std::size(Cases));
    auto round = [&](bool record) {
        for (size_t k = 0; k < std::size(Cases); ++k) {
            const Case& c = Cases[k];
            field->setCurrentIndex(FieldTable::byColumn(QLatin1String(c.column))->searchIndex);
            keyword->setText(QString::fromUtf8(c.keyword));
            store::SearchCriteria criteria;
            QString error;
            if (!window.search()->criteria(&criteria, &error)) {
                std::fprintf(stderr, "criteria: %s\n", qPrintable(error));
                return false;
            }
            double floorMs = 0;
            int count = 0;
            Item last;
            if (!floorOnce(*db, criteria, &floorMs, &count, &last) || count == 0)
                return false;
            // The item the search ends on shows its attachments: they exist.
            const AttachmentList attachments = AttachmentList::parse(last.fj);
            for (const QString& entry : attachments.entries()) {
                const QString path = AttachmentEntry::fullPath(data, entry, false);
                if (!path.isEmpty() && !QFileInfo::exists(path)) {
                    QDir().mkpath(QFileInfo(path).path());
                    if (!QFile::copy(samples.forName(entry), path))
                        return false;
                }
            }
            waitIdle();

            QElapsedTimer clock;
            watch.arm(QString::number(count), &clock);
            clock.start();
            click(button);
            const double returned = msSince(clock);
            watch.wait();
            if (watch.shownMs() < 0) {
                std::fprintf(stderr, "%s: the count %d was never shown (label \"%s\")\n", c.keyword,
                             count, qPrintable(countLabel->text()));
                return false;
            }
            if (record) {
                figures[k].floor.append(floorMs);
                figures[k].returned.append(returned);
                figures[k].painted.append(watch.paintedMs());
                figures[k].shown.append(watch.shownMs());
                figures[k].count = count;
            }
        }
        return true;
    };
    if (!round(false)) // warm-up: pages in the cache, the attachment files made
        return 1;
    for (int i = 0; i < runs; ++i) {
        if (!round(true))
            return 1;
    }
    const QString boxes = bench.dialogs().problems();
    if (!boxes.isEmpty())
        print(QStringLiteral("boxes shown: %1\n").arg(boxes));

    print(QStringLiteral("median of %1 rounds\n\n").arg(runs));
    print(
        QStringLiteral("| field | keyword | found | in-process ms | click handled ms | count "
                       "painted ms | count shown ms | shown - in-process ms | ratio | goal ms "
                       "(in-process + 16.7) | |\n|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
                       "---|\n"));
    for (size_t k = 0; k < std::size(Cases); ++k) {
        const Figures& f = figures.at(k);
        const double floorMs = median(f.floor);
        const double shownMs = median(f.shown);
        const double goal = floorMs + FrameMs;
        const bool met = shownMs <= goal;
        *allMet = *allMet && met;
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 x | %10 | %11 |\n")
                  .arg(QLatin1String(Cases[k].column), QString::fromUtf8(Cases[k].keyword))
                  .arg(f.count)
                  .arg(floorMs, 0, 'f', 1)
                  .arg(median(f.returned), 0, 'f', 1)
                  .arg(median(f.painted), 0, 'f', 1)
                  .arg(shownMs, 0, 'f', 1)
                  .arg(shownMs - floorMs, 0, 'f', 1)
                  .arg(shownMs / floorMs, 0, 'f', 2)
                  .arg(goal, 0, 'f', 1)
                  .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED")));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLook::apply(app);
    int runs = 9;
    QStringList files;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else
            files.append(QFileInfo(args.at(i)).absoluteFilePath());
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: bench_winsearch [--runs N] DB.dat...\n");
        return 2;
    }
    bool allMet = true;
    for (const QString& file : files) {
        if (runFile(file, runs, &allMet) != 0)
            return 1;
    }
    return allMet ? 0 : 3;
}
