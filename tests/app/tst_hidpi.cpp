#include "TestHarness.h"

#include "app/AppLook.h"
#include "app/SkinPainter.h"
#include "app/TitleBarImage.h"
#include "controls/XPButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

namespace {

constexpr int Ratio = 2;

// A 2 x 2 block of device pixels that holds one colour: what a picture drawn
// at the logical resolution and enlarged gives.
bool uniformBlock(const QImage& img, int lx, int ly)
{
    const QRgb c = img.pixel(lx * Ratio, ly * Ratio);
    for (int dy = 0; dy < Ratio; ++dy)
        for (int dx = 0; dx < Ratio; ++dx)
            if (img.pixel(lx * Ratio + dx, ly * Ratio + dy) != c)
                return false;
    return true;
}

// Blocks in the logical rectangle whose device pixels differ: detail finer
// than a logical pixel, so drawn at the screen's resolution.
int detailedBlocks(const QImage& img, const QRect& logical)
{
    int count = 0;
    for (int y = logical.top(); y <= logical.bottom(); ++y)
        for (int x = logical.left(); x <= logical.right(); ++x)
            if (!uniformBlock(img, x, y))
                ++count;
    return count;
}

} // namespace

class TestHiDpi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void layoutStaysInLogicalPixels();
    void commandButtonsDrawAtScreenResolution();
    void skinAndTitleBarAtScreenResolution();
    void treePicturesAtScreenResolution();

private:
    void start(TestHarness& h);
};

void TestHiDpi::initTestCase()
{
    QCOMPARE(qApp->devicePixelRatio(), qreal(Ratio));
}

void TestHiDpi::start(TestHarness& h)
{
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("开元通宝"));
    h.startWindow();
    VERIFY_BOXES(h);
}

void TestHiDpi::layoutStaysInLogicalPixels()
{
    TestHarness h;
    start(h);
    MainWindow* w = h.window();
    QCOMPARE(w->size(), QSize(800, 586));
    QCOMPARE(w->devicePixelRatio(), qreal(Ratio));
    const QPixmap shot = w->grab();
    QCOMPARE(shot.size(), QSize(1600, 1172));
    // Nothing of the window is cut off: every visible control lies inside it.
    for (QWidget* child : w->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(w) || child->objectName().isEmpty())
            continue;
        const QRect r(child->mapTo(w, QPoint(0, 0)), child->size());
        QVERIFY2(w->rect().contains(r), qPrintable(child->objectName()));
    }
}

void TestHiDpi::commandButtonsDrawAtScreenResolution()
{
    TestHarness h;
    start(h);
    int checked = 0;
    for (XPButton* b : h.window()->findChildren<XPButton*>()) {
        if (!b->isVisibleTo(h.window()) || b->text().isEmpty())
            continue;
        const QString name = b->objectName();
        const QImage img = b->renderImage();
        QCOMPARE(img.size(), b->size() * Ratio);
        QCOMPARE(img.devicePixelRatio(), qreal(Ratio));
        // The rings keep whole logical pixels: sharp, neither blurred nor thinned.
        const int w = b->width();
        const int hgt = b->height();
        for (int x = 3; x < w - 3; ++x)
            for (int y : {0, 1, 2, hgt - 3, hgt - 2, hgt - 1})
                QVERIFY2(uniformBlock(img, x, y),
                         qPrintable(QStringLiteral("%1 at %2,%3").arg(name).arg(x).arg(y)));
        // The caption has detail finer than a logical pixel.
        const QRect caption = b->captionRect() & QRect(0, 0, w, hgt);
        QVERIFY2(detailedBlocks(img, caption) > caption.width(), qPrintable(name));
        ++checked;
    }
    QVERIFY(checked >= 10);
}

void TestHiDpi::skinAndTitleBarAtScreenResolution()
{
    TestHarness h;
    start(h);
    const QPixmap& skin = SkinPainter::skin(Ratio);
    QCOMPARE(skin.devicePixelRatio(), qreal(Ratio));
    QCOMPARE(skin.size(), QSize(200, 120) * Ratio);

    // The window icon and the close and minimise glyphs of the skin.
    const QImage shot = h.window()->grab().toImage();
    QVERIFY(detailedBlocks(shot, QRect(7, 5, 16, 16)) > 16);
    QVERIFY(detailedBlocks(shot, QRect(779, 5, 18, 18)) > 18);

    auto* close = h.find<TitleBarImage>(QStringLiteral("Imclose"));
    QVERIFY(close);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(close, &move);
    QCOMPARE(close->tag(), QStringLiteral("1"));
    const QPixmap hover = close->pixmap();
    QCOMPARE(hover.devicePixelRatio(), qreal(Ratio));
    QCOMPARE(hover.size(), QSize(18, 18) * Ratio);
}

void TestHiDpi::treePicturesAtScreenResolution()
{
    TestHarness h;
    start(h);
    const qint64 a = h.addCategory(QStringLiteral("钱币"));
    const qint64 b = h.addCategory(QStringLiteral("古钱"), a);
    h.addCategory(QStringLiteral("唐代"), a, b);
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    auto* tree = h.find<QTreeWidget>(QStringLiteral("TreeView1"));
    QVERIFY(tree);
    QTreeWidgetItem* item = tree->topLevelItem(0);
    for (int level = 1; item; ++level) {
        const QPixmap pm = item->icon(0).pixmap(QSize(16, 16), Ratio);
        QVERIFY2(pm.size() == QSize(32, 32), qPrintable(item->text(0)));
        QCOMPARE(pm.devicePixelRatio(), qreal(Ratio));
        item = item->childCount() ? item->child(0) : nullptr;
    }
}

int main(int argc, char** argv)
{
    // A screen of twice the density, as a 4K monitor at 200 %.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(Ratio));
    QApplication app(argc, argv);
    AppLook::apply(app);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
