/*
 * Renders XPButton widgets in different styles and states to an image and compares single pixels
 * with colours worked out from the test palette's button face through the ColorShift helpers.
 * initTestCase shows one host widget with a fixed palette and font. Most tests build a W×H button
 * on it with makeButton and put it into a state through synthetic mouse events or setters. They
 * then call renderImage and probe border lines, rings, fill and caption pixels at known insets.
 * Other tests check the shape mask, the face taken from the back colour, banded gradients, caption
 * line breaks and the grabbed screen image.
 */
#include "controls/ColorShift.h"
#include "controls/XPButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSet>
#include <QTest>

using ColorShift::rgb;
using ColorShift::shift;
using ColorShift::shiftB;

namespace {

// The button face of the test palette, chosen so that no shift clamps.
const QColor kButtonFace(150, 140, 120);
// Size of every button made by makeButton; the probe coordinates count from these, so W - 1 is the
// rightmost column and H - 1 the bottom row.
constexpr int W = 100;
constexpr int H = 30;

// Goes through QColor, which drops alpha, and ColorShift::fromQColor, so the pixel comes out in
// the same packed form as the values built with rgb and shiftB.
quint32 at(const QImage& img, int x, int y)
{
    return ColorShift::fromQColor(QColor(img.pixel(x, y)));
}

QString hex(quint32 c)
{
    // Zero-pads to six hex digits for failure messages, so 255 prints as 0x0000ff.
    return QStringLiteral("0x%1").arg(c, 6, 16, QLatin1Char('0'));
}

// Sent synchronously with sendEvent, so the button is already hot when renderImage runs; pressing
// without this move first is not how the tests reach the pressed state.
void moveInto(QWidget* w, Qt::MouseButtons buttons = Qt::NoButton)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Sends only a press and no release, so the button is still held down when it is rendered.
void press(QWidget* w)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Each private slot is run by QtTest; a slot ending in _data supplies the rows for the slot of the
// same name without that suffix.
class TestXPButtonRender : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void style2Rings_data();
    void style2Rings();
    void style2DisabledLook();
    void style2FaceFromBackColor_data();
    void style2FaceFromBackColor();
    void style2OutlineTrimsCorners();
    void style7_data();
    void style7();
    void gradientBandsOnTallControl();
    void captionBreaksOnDoubleBars();
    void screenShowsTheSurface();

private:
    XPButton* makeButton(QWidget* parent, int style);
    // Shared parent of every button under test; its palette fixes the button face that all
    // expected colours are derived from.
    QWidget m_host;
};

void TestXPButtonRender::initTestCase()
{
    // Fixing the application font keeps caption metrics the same from run to run.
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    QPalette pal = m_host.palette();
    pal.setColor(QPalette::Button, kButtonFace);
    pal.setColor(QPalette::Window, QColor(228, 218, 198));
    m_host.setPalette(pal);
    m_host.resize(400, 300);
    m_host.show();
    // The host must be exposed before buttons are grabbed or asked for their screen.
    QVERIFY(QTest::qWaitForWindowExposed(&m_host));
}

// The caller owns the returned button and deletes it; the empty caption keeps text pixels away
// from the centre probe.
XPButton* TestXPButtonRender::makeButton(QWidget* parent, int style)
{
    auto* b = new XPButton(parent);
    b->setGeometry(10, 10, W, H);
    b->setButtonStyle(style);
    b->setCaption(QString());
    b->show();
    return b;
}

void TestXPButtonRender::style2Rings_data()
{
    QTest::addColumn<QString>("state");
    // Eight expected colours, ordered left, top, right, bottom of the inner ring, then the same
    // four sides of the next ring out.
    QTest::addColumn<QList<quint32>>("lines"); // colours of lines 1 ... 8
    QTest::addColumn<quint32>("fill");
    // qint64 so that the -1 sentinel can sit next to any 24-bit colour; a non-negative value is
    // the colour expected just inside the inner ring.
    QTest::addColumn<qint64>("ring"); // -1: none

    // Style 2 brightens the palette face by 48 with shiftB; the normal and pressed rows derive
    // from this, while default and hot use fixed colours.
    const quint32 face = ColorShift::shiftB(ColorShift::fromQColor(kButtonFace), 48);
    const quint32 f = face;
    QTest::newRow("normal") << QStringLiteral("normal")
                            << QList<quint32>{shiftB(f, -10), shiftB(f, 10), shiftB(f, -24),
                                              shiftB(f, -32), shiftB(f, -5), shiftB(f, 16),
                                              shiftB(f, -36), shiftB(f, -48)}
                            << face << qint64(-1);
    QTest::newRow("default") << QStringLiteral("default")
                             << QList<quint32>{rgb(181, 209, 240), rgb(189, 215, 247),
                                               rgb(181, 209, 240), rgb(140, 174, 231),
                                               rgb(140, 174, 231), rgb(191, 223, 255),
                                               rgb(140, 174, 231), rgb(107, 130, 239)}
                             << face << qint64(rgb(107, 130, 239));
    // Pressed darkens the fill by 32 and shows a ring in the same colour as the hot state's
    // outermost line.
    QTest::newRow("pressed") << QStringLiteral("pressed")
                             << QList<quint32>{shiftB(f, -22), shiftB(f, -24), f,
                                               shiftB(f, 10),  shiftB(f, -32), shiftB(f, -32),
                                               shiftB(f, 5),   shiftB(f, 16)}
                             << shiftB(face, -32) << qint64(rgb(231, 150, 0));
    QTest::newRow("hot") << QStringLiteral("hot")
                         << QList<quint32>{rgb(255, 203, 107), rgb(255, 219, 140),
                                           rgb(255, 203, 107), rgb(255, 178, 49),
                                           rgb(255, 178, 49),  rgb(255, 233, 166),
                                           rgb(255, 178, 49),  rgb(231, 150, 0)}
                         << face << qint64(rgb(231, 150, 0));
}

void TestXPButtonRender::style2Rings()
{
    QFETCH(QString, state);
    QFETCH(QList<quint32>, lines);
    QFETCH(quint32, fill);
    QFETCH(qint64, ring);

    auto* b = makeButton(&m_host, 2);
    // Default is set directly; hot needs only the move, and pressed needs the move followed by the
    // press.
    if (state == QLatin1String("default"))
        b->setDefault(true);
    if (state == QLatin1String("hot") || state == QLatin1String("pressed"))
        moveInto(b);
    if (state == QLatin1String("pressed"))
        press(b);
    const QImage img = b->renderImage();

    // One pixel well inside each line: lines 1-4 on ring 1 (inset 2),
    // 5-8 on ring 2 (inset 1), 9-12 outside.
    const QPoint probe[13] = {{},      {2, 15},     {50, 2},     {W - 3, 15}, {50, H - 3},
                              {1, 15}, {50, 1},     {W - 2, 15}, {50, H - 2}, {0, 15},
                              {50, 0}, {W - 1, 15}, {50, H - 1}};
    // Entry 0 of probe is left empty so that index i matches line i; each probe is the middle of
    // its side.
    for (int i = 1; i <= 8; ++i) {
        const quint32 got = at(img, probe[i].x(), probe[i].y());
        QVERIFY2(got == lines.at(i - 1), qPrintable(QStringLiteral("line %1: %2, expected %3")
                                                        .arg(i)
                                                        .arg(hex(got), hex(lines.at(i - 1)))));
    }
    // The four outermost edges are the same dark colour in every state row.
    for (int i = 9; i <= 12; ++i)
        QCOMPARE(at(img, probe[i].x(), probe[i].y()), rgb(0, 60, 115));
    // Line ends: line 2 starts at (2, 2), line 1 stops before it.
    QCOMPARE(at(img, 2, 2), lines.at(1));
    // The inner corner pixels take the outer colour.
    for (const QPoint& p : {QPoint(1, 1), QPoint(1, H - 2), QPoint(W - 2, 1), QPoint(W - 2, H - 2)})
        QCOMPARE(at(img, p.x(), p.y()), rgb(0, 60, 115));
    // When there is a ring, it is checked one pixel inside the inner ring on the left, top and
    // right sides.
    if (ring >= 0) {
        QCOMPARE(at(img, 3, 15), quint32(ring));
        QCOMPARE(at(img, 50, 3), quint32(ring));
        QCOMPARE(at(img, W - 4, 15), quint32(ring));
    } else {
        // Without a ring, that same position shows the fill colour.
        QCOMPARE(at(img, 3, 15), fill);
    }
    QCOMPARE(at(img, 50, 15), fill);
    delete b;
}

// A disabled style 2 button draws its edge and inner corners in the face darkened by 84, fills
// both rings with the face darkened by 24, and draws the caption once, darker again.
void TestXPButtonRender::style2DisabledLook()
{
    auto* b = makeButton(&m_host, 2);
    QFont font = b->font();
    font.setPixelSize(20); // solid strokes, so the text colour shows unblended
    b->setButtonFont(font);
    b->setCaption(QStringLiteral("一二三"));
    b->setEnabled(false);
    const QImage img = b->renderImage();

    // Same brightened face as the enabled rows; the disabled colours are offsets from it.
    const quint32 f = shiftB(ColorShift::fromQColor(kButtonFace), 48);
    const quint32 fillFace = shiftB(f, -24);
    const quint32 outer = shiftB(f, -84);
    for (const QPoint& p : {QPoint(0, 15), QPoint(50, 0), QPoint(W - 1, 15), QPoint(50, H - 1),
                            QPoint(1, 1), QPoint(W - 2, H - 2)})
        QCOMPARE(at(img, p.x(), p.y()), outer);
    // No inner lines: the rings show the face.
    for (const QPoint& p : {QPoint(2, 15), QPoint(1, 15), QPoint(50, 1), QPoint(50, 2),
                            QPoint(W - 2, 15), QPoint(W - 3, 15)})
        QCOMPARE(at(img, p.x(), p.y()), fillFace);

    // The caption rectangle must have area, or the colour scan below would test nothing.
    const QRect caption = b->captionRect();
    QVERIFY(!caption.isEmpty());
    QSet<quint32> colours;
    for (int y = caption.top(); y <= caption.bottom(); ++y)
        for (int x = caption.left(); x <= caption.right(); ++x)
            colours.insert(at(img, x, y));
    QVERIFY(colours.contains(shiftB(fillFace, -104))); // drawn once, in this colour
    QVERIFY(!colours.contains(0xFFFFFF));              // no white embossed copy
    QVERIFY(!colours.contains(0x000000));
    delete b;
}

void TestXPButtonRender::style2FaceFromBackColor_data()
{
    QTest::addColumn<quint32>("backColor");
    QTest::addColumn<quint32>("face");
    // The row named button face expects this value to resolve to the palette face, brightened by
    // 48 like every style 2 face.
    QTest::newRow("button face") << 0x8000000Fu << shiftB(ColorShift::fromQColor(kButtonFace), 48);
    // Brightening white by 48 cannot go higher, so the face stays white.
    QTest::newRow("white clamps") << 0xFFFFFFu << 0xFFFFFFu;
}

void TestXPButtonRender::style2FaceFromBackColor()
{
    QFETCH(quint32, backColor);
    QFETCH(quint32, face);
    auto* b = makeButton(&m_host, 2);
    b->setBackColor(backColor);
    // Checks both the face the button reports and the pixel at its centre.
    QCOMPARE(b->faceColor(), face);
    QCOMPARE(at(b->renderImage(), 50, 15), face);
    delete b;
}

void TestXPButtonRender::style2OutlineTrimsCorners()
{
    auto* b = makeButton(&m_host, 2);
    // In each corner the corner pixel and its two edge neighbours are cut from the mask; the
    // diagonal pixel and the pixels two along the edge stay in.
    const QRegion mask = b->mask();
    for (const QPoint& p :
         {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(W - 1, 0), QPoint(W - 2, 0),
          QPoint(W - 1, 1), QPoint(0, H - 1), QPoint(1, H - 1), QPoint(0, H - 2),
          QPoint(W - 1, H - 1), QPoint(W - 2, H - 1), QPoint(W - 1, H - 2)})
        QVERIFY2(!mask.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    for (const QPoint& p : {QPoint(1, 1), QPoint(2, 0), QPoint(0, 2), QPoint(W - 2, H - 2),
                            QPoint(50, 15), QPoint(2, H - 1)})
        QVERIFY(mask.contains(p));
    delete b;
}

void TestXPButtonRender::style7_data()
{
    QTest::addColumn<bool>("pressed");
    QTest::newRow("normal") << false;
    QTest::newRow("pressed") << true;
}

// Style 7 takes its face from a plain shift of 31, not shiftB; the pressed look is built from mid
// grey instead of the face.
void TestXPButtonRender::style7()
{
    QFETCH(bool, pressed);
    auto* b = makeButton(&m_host, 7);
    if (pressed) {
        moveInto(b);
        press(b);
    }
    const QImage img = b->renderImage();
    const quint32 face = shift(ColorShift::fromQColor(kButtonFace), 31);
    const quint32 x = 0x808080;
    quint32 fill = face;
    quint32 l12 = 0xFFFFFF, l34 = face, l56 = shiftB(face, 31), l78 = shiftB(face, -64);
    if (pressed) {
        fill = shift(0x808080, -16);
        l12 = shift(x, -32);
        l34 = x;
        l56 = shift(x, -64);
        l78 = shift(x, -16);
    }
    QCOMPARE(at(img, 50, 15), fill);
    QCOMPARE(at(img, 2, 15), l12);
    QCOMPARE(at(img, 50, 2), l12);
    QCOMPARE(at(img, W - 3, 15), l34);
    QCOMPARE(at(img, 50, H - 3), l34);
    QCOMPARE(at(img, 1, 15), l56);
    QCOMPARE(at(img, 50, 1), l56);
    QCOMPARE(at(img, W - 2, 15), l78);
    QCOMPARE(at(img, 50, H - 2), l78);
    for (const QPoint& p : {QPoint(0, 15), QPoint(50, 0), QPoint(W - 1, 15), QPoint(50, H - 1)})
        QCOMPARE(at(img, p.x(), p.y()), quint32(0));
    // Corner pixels.
    QCOMPARE(at(img, 3, 3), l12);
    // The corner probes fix which line owns each pixel where two sides meet; the four inner
    // corners of the outer ring stay black.
    QCOMPARE(at(img, 1, H - 3), l34);
    QCOMPARE(at(img, 2, 2), l56);
    QCOMPARE(at(img, 1, H - 2), quint32(0));
    QCOMPARE(at(img, 1, 1), quint32(0));
    QCOMPARE(at(img, W - 4, H - 4), l34);
    QCOMPARE(at(img, W - 3, 1), l34);
    QCOMPARE(at(img, W - 3, H - 3), l78);
    QCOMPARE(at(img, W - 2, H - 2), quint32(0));
    QCOMPARE(at(img, W - 2, 1), quint32(0));
    delete b;
}

void TestXPButtonRender::gradientBandsOnTallControl()
{
    // Taller than a quarter of the screen: 2-pixel bands, from the second
    // colour at the top to the first at the bottom.
    const int screenHeight = m_host.screen()->size().height();
    // Built by hand because the height depends on the screen: a quarter of its height plus 20
    // crosses the size at which bands become two pixels.
    auto* b = new XPButton(&m_host);
    b->setCaption(QString());
    b->setButtonStyle(4); // no border while idle
    b->setGeometry(0, 0, 40, screenHeight / 4 + 20);
    b->setBackColor(rgb(10, 20, 30));
    b->setGradientColor(rgb(210, 220, 230));
    // Under this mode the top rows show the gradient colour and the bottom rows approach the back
    // colour.
    b->setGradientMode(4);
    b->show();
    const QImage img = b->renderImage();
    const int h = b->height();
    QCOMPARE(at(img, 20, 0), rgb(210, 220, 230));
    QCOMPARE(at(img, 20, 1), rgb(210, 220, 230));
    // Compares each even row with the next; h - (h % 2) leaves out a final odd row, so for h = 291
    // the last pair is rows 288 and 289.
    for (int y = 0; y + 1 < h - (h % 2); y += 2)
        QCOMPARE(at(img, 20, y), at(img, 20, y + 1));
    QVERIFY(at(img, 20, 2) != at(img, 20, 0));
    // The last complete band starts at h - 2 - (h % 2), which is row 288 for both h = 290 and h =
    // 291; only red and blue are checked, within 2.
    const QColor bottom(img.pixel(20, h - 2 - (h % 2)));
    QVERIFY(std::abs(bottom.red() - 10) <= 2 && std::abs(bottom.blue() - 30) <= 2);
    delete b;
}

// Two bars in a caption start a new line, so the caption becomes at least half a line taller and
// narrower than the same text on one line.
void TestXPButtonRender::captionBreaksOnDoubleBars()
{
    auto* one = makeButton(&m_host, 2);
    auto* two = makeButton(&m_host, 2);
    one->resize(120, 60);
    two->resize(120, 60);
    one->setCaption(QStringLiteral("上下"));
    two->setCaption(QStringLiteral("上||下"));
    // Both buttons use the same font, so one line height applies to both.
    const int line = QFontMetrics(one->font()).height();
    QVERIFY(two->captionRect().height() >= one->captionRect().height() + line / 2);
    QVERIFY(two->captionRect().width() < one->captionRect().width());

    // Ink in both halves of the two-line caption.
    const QImage img = two->renderImage();
    const QRect r = two->captionRect();
    const quint32 face = two->faceColor();
    // Scans rows in [top, bottom) of the caption and reports whether any pixel differs from the
    // face.
    const auto inked = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (at(img, x, y) != face)
                    return true;
        return false;
    };
    QVERIFY(inked(r.top(), r.center().y()));
    QVERIFY(inked(r.center().y(), r.bottom() + 1));
    delete one;
    delete two;
}

// grab paints the widget the way the screen does; converting to RGB32 makes pixel() return opaque
// values that compare with the surface's.
void TestXPButtonRender::screenShowsTheSurface()
{
    auto* b = makeButton(&m_host, 2);
    b->setCaption(QStringLiteral("保存"));
    const QImage surface = b->renderImage();
    const QImage screen = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(screen.size(), surface.size());
    for (const QPoint& p : {QPoint(50, 15), QPoint(2, 15), QPoint(50, 0), QPoint(1, 1)})
        QCOMPARE(screen.pixel(p), surface.pixel(p));
    delete b;
}

QTEST_MAIN(TestXPButtonRender)
#include "tst_xpbutton_render.moc"
