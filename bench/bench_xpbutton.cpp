// Redraw cost of the command button: time per redraw of a 100 x 30 style-2
// button with caption and picture, and heap allocations per redraw once the
// first redraw has filled the caches.
//
//   bench_xpbutton [--preview out.png]
//
// With --preview it also writes a sheet of the buttons in their states on
// the main window's colour.

#include "controls/CommandButtonFactory.h"
#include "controls/XPButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Counts every call of the global operator new and new[] replaced below; it is atomic so
// allocations made on any thread are counted without a data race.
std::atomic<long long> g_allocations{0};

} // namespace

// A zero size is raised to one byte so that malloc returns a distinct pointer, and a null from
// malloc becomes std::bad_alloc, as a throwing new must.
void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Each delete form, the sized ones included, frees with std::free because the replaced new takes
// its memory from malloc.
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// The event goes to the widget directly, not through the event loop, at its centre, with the
// global position mapped from that point.
void sendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// One button image with its outline applied over the window colour.
QImage onWindow(XPButton* b, const QColor& window)
{
    const QImage img = b->renderImage();
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(window);
    // Pixels outside the button's mask keep the window colour; an empty mask is taken as the whole
    // rectangle, so an unmasked button is copied whole.
    const QRegion mask = b->mask().isEmpty() ? QRegion(b->rect()) : b->mask();
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (mask.contains(QPoint(x, y)))
                out.setPixel(x, y, img.pixel(x, y));
        }
    }
    return out;
}

void writePreview(const QString& path)
{
    const QColor window(228, 218, 198);
    QWidget host;
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, window);
    host.setPalette(pal);
    host.resize(900, 700);
    host.show();

    const QStringList states = {QStringLiteral("normal"),   QStringLiteral("default"),
                                QStringLiteral("hot"),      QStringLiteral("pressed"),
                                QStringLiteral("disabled"), QStringLiteral("set")};
    // Six 96-pixel columns, one per state, and 14 rows of 40 pixels (8 named buttons plus 6
    // styles), with an 8-pixel margin on each side: 6 x 96 + 16 = 592 by 14 x 40 + 16 = 576.
    QImage sheet(6 * 96 + 16, 14 * 40 + 16, QImage::Format_RGB32);
    sheet.fill(window);
    QPainter p(&sheet);
    int row = 0;
    // Each state gets a button of its own from the maker, so a press or a disabled state cannot
    // carry over into the next cell.
    const auto rowOf = [&](auto make) {
        for (int s = 0; s < states.size(); ++s) {
            XPButton* b = make();
            b->resize(88, 28);
            b->show();
            const QString& state = states.at(s);
            if (state == QLatin1String("default"))
                b->setDefault(true);
            // Both the hot and the pressed states start with a move over the button; the pressed
            // one adds a left press on top of it.
            if (state == QLatin1String("hot") || state == QLatin1String("pressed"))
                sendMouse(b, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
            if (state == QLatin1String("pressed"))
                sendMouse(b, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
            if (state == QLatin1String("disabled"))
                b->setEnabled(false);
            if (state == QLatin1String("set")) {
                b->setMode(1);
                b->setValue(true);
            }
            p.drawImage(8 + s * 96, 8 + row * 40, onWindow(b, window));
            // The button is deleted as soon as it is drawn, so the host holds only one test button
            // at a time.
            delete b;
        }
        ++row;
    };
    const QStringList names = {QStringLiteral("XPButton1"),  QStringLiteral("XPButton4"),
                               QStringLiteral("XPButton6"),  QStringLiteral("XPButton7"),
                               QStringLiteral("XPButton9"),  QStringLiteral("XPButton99"),
                               QStringLiteral("XPButton77"), QStringLiteral("XPButton12")};
    for (const QString& name : names) {
        rowOf([&] { return static_cast<XPButton*>(CommandButtonFactory::create(name, &host)); });
    }
    // Six more rows, one for each listed style, on the same factory-made button.
    for (int style : {0, 1, 3, 4, 5, 6}) {
        rowOf([&] {
            auto* b = static_cast<XPButton*>(
                CommandButtonFactory::create(QStringLiteral("XPButton10"), &host));
            b->setButtonStyle(style);
            return b;
        });
    }
    p.end();
    sheet.save(path);
    std::printf("preview written to %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The family list lets the font fall back to the second family when the first is not
    // installed, so the CJK caption has glyphs to draw.
    QApplication::setFont(QFont(
        QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")}, 9));
    const QStringList args = QCoreApplication::arguments();
    const qsizetype previewAt = args.indexOf(QStringLiteral("--preview"));
    // An index above 0 skips the program path; a trailing --preview with no path after it falls
    // through to the timing run.
    if (previewAt > 0 && previewAt + 1 < args.size()) {
        writePreview(args.at(previewAt + 1));
        return 0;
    }

    QWidget host;
    host.resize(200, 100);
    auto* button =
        static_cast<XPButton*>(CommandButtonFactory::create(QStringLiteral("XPButton1"), &host));
    button->setGeometry(10, 10, 100, 30);
    host.show();
    QCoreApplication::processEvents();

    // A new caption empties the caption cache; the first redraw fills it.
    button->delayDrawing(true);
    button->setCaption(QStringLiteral("下一个"));
    // The count taken around delayDrawing(false) covers the held redraw that it releases, which is
    // the one that fills the emptied caption cache.
    const long long beforeFirst = g_allocations.load();
    button->delayDrawing(false);
    const long long firstRedraw = g_allocations.load() - beforeFirst;
    // A hundred untimed redraws come first so that the timed loop starts with its caches already
    // filled.
    const int warm = 100;
    for (int i = 0; i < warm; ++i)
        button->refresh();

    const int rounds = 20000;
    const long long before = g_allocations.load();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        button->refresh();
    const qint64 ns = timer.nsecsElapsed();
    const long long allocations = g_allocations.load() - before;

    std::printf("redraw of a 100 x 30 style-2 button (caption and 16-pixel picture)\n");
    std::printf("  redraws:               %d\n", rounds);
    // Nanoseconds divided by the rounds and by 1000 give microseconds, e.g. 50,000,000 ns over
    // 20,000 redraws is 2.50 us.
    std::printf("  time per redraw:       %.2f us\n", double(ns) / rounds / 1000.0);
    std::printf("  allocations per redraw: %.3f (%lld in all; the first redraw: %lld)\n",
                double(allocations) / rounds, allocations, firstRedraw);
    return 0;
}
