/*
 * Draws the button control into an offscreen RGB32 surface, with one routine per style, from a
 * ButtonLook filled by the caller. prepareSurface must run for the size and dpr before render
 * draws anything. rebuildOutline sets m_left and m_right, the body's edges inside any pointed
 * ends, which layout and every style routine read. layout places the caption and picture that each
 * routine finishes with. Colours travel as 0x00BBGGRR values, and a negative qint64 colour means
 * that line or pixel is skipped.
 */
#include "controls/ButtonRenderer.h"

#include "controls/ColorShift.h"

#include <QFontMetrics>
#include <QPolygon>

#include <algorithm>
#include <cmath>

using ColorShift::shift;
using ColorShift::shiftB;
using ColorShift::toQColor;

namespace {

constexpr quint32 kWhite = 0xFFFFFF;
constexpr quint32 kBlack = 0x000000;
constexpr quint32 kGrey = 0x808080;

// Shapes 4 to 6 are ellipses; shape 6 draws its rings and clip one pixel further in than 4 and 5.
bool elliptic(int shape)
{
    return shape >= 4 && shape <= 6;
}

// Shape 1 points left, 2 points right and 3 points both ways, as rebuildOutline sets m_left and
// m_right.
bool pointed(int shape)
{
    return shape >= 1 && shape <= 3;
}

// How far a pointed end reaches into the body.
int pointDepth(QSize size)
{
    // At most half the height and a third of the width, but at least 1. A 90 by 24 button gets 12;
    // a 30 by 24 one gets min(12, 10) = 10.
    return std::max(1, std::min(size.height() / 2, size.width() / 3));
}

int alignFlag(int captionAlign)
{
    // 0 aligns left, 1 aligns right, and any other value centres, the same mapping placeX uses in
    // layout.
    switch (captionAlign) {
    case 0:
        return Qt::AlignLeft;
    case 1:
        return Qt::AlignRight;
    default:
        return Qt::AlignHCenter;
    }
}

} // namespace

ButtonRenderer::~ButtonRenderer()
{
    // Ends the painter before the surface image is destroyed along with the object.
    releaseSurface();
}

void ButtonRenderer::rebuildOutline(const ButtonLook& look)
{
    const int w = look.size.width();
    const int h = look.size.height();
    m_shape = look.shape;
    m_clip = QRegion();
    m_left = 0;
    m_right = w;

    // For shape 0 this rectangle, with its corner trims, is the whole outline. For other shapes
    // under 4 pixels it is built first, but the pointed or elliptic branch below replaces it.
    if (look.shape == 0 || w < 4 || h < 4) {
        m_outline = QRegion(0, 0, w, h);
        if (look.style == 2 || look.style == 7) {
            // The triangles (0,0)-(2,0)-(0,2) and (0,H)-(3,H)-(0,H-3) and their
            // mirrors, as filled by the platform's polygon rule: three pixels
            // at each corner, the outer border's corner pixel sitting inside.
            const QRegion trims = QRegion(0, 0, 2, 1) + QRegion(0, 1, 1, 1) +
                                  QRegion(w - 2, 0, 2, 1) + QRegion(w - 1, 1, 1, 1) +
                                  QRegion(0, h - 1, 2, 1) + QRegion(0, h - 2, 1, 1) +
                                  QRegion(w - 2, h - 1, 2, 1) + QRegion(w - 1, h - 2, 1, 1);
            m_outline -= trims;
        } else if (look.style == 1 || (look.style == 3 && look.enabled)) {
            m_outline -= QRegion(0, 0, 1, 1) + QRegion(w - 1, 0, 1, 1) + QRegion(0, h - 1, 1, 1) +
                         QRegion(w - 1, h - 1, 1, 1);
        }
        if (look.shape == 0)
            return;
    }

    if (pointed(look.shape)) {
        const int d = pointDepth(look.size);
        if (look.shape == 1 || look.shape == 3)
            m_left = d;
        if (look.shape == 2 || look.shape == 3)
            m_right = w - d;
        // The body runs between the tips, and each tip is a triangle from the body edge to
        // mid-height. For example, with d 12 on a 90 by 24 button, the left tip spans (12,0),
        // (0,12) and (12,24).
        m_outline = QRegion(m_left, 0, m_right - m_left, h);
        if (m_left > 0) {
            const QPolygon tip({QPoint(m_left, 0), QPoint(0, h / 2), QPoint(m_left, h)});
            m_outline += QRegion(tip, Qt::WindingFill);
        }
        if (m_right < w) {
            const QPolygon tip({QPoint(m_right, 0), QPoint(w, h / 2), QPoint(m_right, h)});
            m_outline += QRegion(tip, Qt::WindingFill);
        }
        return;
    }

    if (elliptic(look.shape)) {
        m_outline = QRegion(0, 0, w, h, QRegion::Ellipse);
        // m_clip is the ellipse inset by 1, or by 2 for shape 6, and limits the background and
        // caption. m_outline is the full ellipse. For every other shape m_clip stays empty.
        m_clip = look.shape == 6 ? QRegion(2, 2, w - 4, h - 4, QRegion::Ellipse)
                                 : QRegion(1, 1, w - 2, h - 2, QRegion::Ellipse);
    }
}

void ButtonRenderer::prepareSurface(QSize size, qreal dpr)
{
    if (dpr <= 0)
        dpr = 1.0;
    if (fits(size, dpr))
        return;
    releaseSurface();
    m_size = size;
    m_dpr = dpr;
    // An empty size leaves no surface and no active painter, so render draws nothing until a real
    // size arrives.
    if (size.isEmpty())
        return;
    const QSize device(int(std::ceil(size.width() * dpr - 0.001)),
                       int(std::ceil(size.height() * dpr - 0.001)));
    m_surface = QImage(device, QImage::Format_RGB32);
    m_surface.setDevicePixelRatio(dpr);
    m_surface.fill(Qt::black);
    // The painter stays active on the surface between calls; releaseSurface above ends it before
    // the next surface is made.
    m_painter.begin(&m_surface);
    // Caption images are dropped because they were rendered for the earlier surface's dpr.
    for (auto& entry : m_captionCache)
        entry.image = QImage();
}

void ButtonRenderer::releaseSurface()
{
    if (m_painter.isActive())
        m_painter.end();
}

void ButtonRenderer::fill(const QRect& r, quint32 bgr)
{
    m_painter.fillRect(r, toQColor(bgr));
}

void ButtonRenderer::pixel(int x, int y, qint64 bgr)
{
    // A negative colour means no pixel, so callers can pass -1 straight from a ring table.
    if (bgr < 0)
        return;
    m_painter.fillRect(QRect(x, y, 1, 1), toQColor(quint32(bgr)));
}

void ButtonRenderer::segment(QPoint a, QPoint b, qint64 bgr)
{
    // segment fills from a towards b but leaves b itself out. For example, (2,5) to (2,1) fills y
    // 2..5, while (2,1) to (2,5) fills y 1..4. This is why the ring sides meet without overlap.
    if (bgr < 0 || a == b)
        return;
    const QColor c = toQColor(quint32(bgr));
    if (a.x() == b.x()) {
        const int top = b.y() > a.y() ? a.y() : b.y() + 1;
        const int bottom = b.y() > a.y() ? b.y() - 1 : a.y();
        m_painter.fillRect(QRect(a.x(), top, 1, bottom - top + 1), c);
    } else if (a.y() == b.y()) {
        const int left = b.x() > a.x() ? a.x() : b.x() + 1;
        const int right = b.x() > a.x() ? b.x() - 1 : a.x();
        m_painter.fillRect(QRect(left, a.y(), right - left + 1, 1), c);
    } else {
        m_painter.setPen(c);
        // A diagonal is drawn to one step back towards a, so its end pixel is left out too.
        const QPoint step(b.x() > a.x() ? -1 : 1, b.y() > a.y() ? -1 : 1);
        m_painter.drawLine(a, b + step);
    }
}

void ButtonRenderer::rings(const std::array<qint64, 13>& line, int h)
{
    // There are three rings of four sides: 1-4 innermost, 5-8 in the middle and 9-12 outermost;
    // line[0] is unused. Each ring runs left side upwards, top rightwards, right side downwards
    // and bottom leftwards. Because segment leaves out the end point, each corner pixel belongs to
    // the side that starts there.
    const int l = m_left;
    const int r = m_right;
    const bool leftPoint = m_left > 0;
    const bool rightPoint = m_right < m_size.width();
    // Ring 1.
    if (!leftPoint)
        segment({l + 2, h - 3}, {l + 2, 2}, line[1]);
    segment({l + 2, 2}, {r - 3, 2}, line[2]);
    if (!rightPoint)
        segment({r - 3, 2}, {r - 3, h - 3}, line[3]);
    segment({r - 3, h - 3}, {l + 1, h - 3}, line[4]);
    // Ring 2, one pixel further out.
    if (!leftPoint)
        segment({l + 1, h - 2}, {l + 1, 1}, line[5]);
    segment({l + 1, 1}, {r - 2, 1}, line[6]);
    if (!rightPoint)
        segment({r - 2, 1}, {r - 2, h - 2}, line[7]);
    segment({r - 2, h - 2}, {l, h - 2}, line[8]);
    // Outer ring.
    if (!leftPoint)
        segment({l, h - 1}, {l, 0}, line[9]);
    segment({l, 0}, {r - 1, 0}, line[10]);
    if (!rightPoint)
        segment({r - 1, 0}, {r - 1, h - 1}, line[11]);
    // Ending at l - 1 makes the outer bottom edge reach the corner pixel at column l.
    segment({r - 1, h - 1}, {l - 1, h - 1}, line[12]);
}

void ButtonRenderer::pointedEdges(const ButtonLook& look, const std::array<qint64, 13>& line)
{
    // The slanted sides of the pointed outlines: the outer colour on the
    // edge, the ring colours one and two pixels in.
    const int w = look.size.width();
    const int h = look.size.height();
    // Each slant runs from the body edge at row inward to the tip column at mid-height, then back
    // to row h - 1 - inward. The upper half uses the top colour and the lower half the bottom
    // colour, and a negative colour skips its half.
    const auto slant = [this, h](int baseX, int tipX, int inward, qint64 top, qint64 bottom) {
        if (top >= 0) {
            m_painter.setPen(toQColor(quint32(top)));
            m_painter.drawLine(QPoint(baseX, inward), QPoint(tipX, h / 2));
        }
        if (bottom >= 0) {
            m_painter.setPen(toQColor(quint32(bottom)));
            m_painter.drawLine(QPoint(tipX, h / 2), QPoint(baseX, h - 1 - inward));
        }
    };
    // With antialiasing off, the slants stay single hard pixels like the rings.
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_left > 0) {
        // The left tip takes each ring's left and bottom colours (9/12, 5/8, 1/4, from the outside
        // in); the right tip takes the top and right colours.
        slant(m_left, 0, 0, line[9], line[12]);
        slant(m_left + 1, 1, 1, line[5], line[8]);
        slant(m_left + 2, 2, 2, line[1], line[4]);
    }
    if (m_right < w) {
        slant(m_right - 1, w - 1, 0, line[10], line[11]);
        slant(m_right - 2, w - 2, 1, line[6], line[7]);
        slant(m_right - 3, w - 3, 2, line[2], line[3]);
    }
}

void ButtonRenderer::ellipseRings(const ButtonLook& look, qint64 outer, qint64 middle, qint64 inner)
{
    const int w = look.size.width();
    const int h = look.size.height();
    // Shape 6 starts its rings one pixel further in, matching its smaller clip.
    const int base = look.shape == 6 ? 1 : 0;
    // Clipping is turned off so the rings can lie on the ellipse edge, outside m_clip.
    m_painter.setClipping(false);
    m_painter.setBrush(Qt::NoBrush);
    const qint64 colours[3] = {outer, middle, inner};
    for (int i = 0; i < 3; ++i) {
        if (colours[i] < 0)
            continue;
        m_painter.setPen(toQColor(quint32(colours[i])));
        const int in = base + i;
        m_painter.drawEllipse(QRect(in, in, w - 1 - 2 * in, h - 1 - 2 * in));
    }
}

void ButtonRenderer::frame(const QRect& r, qint64 topLeft, qint64 bottomRight)
{
    // Draws a one-pixel rectangle with top and left in one colour and right and bottom in the
    // other. The bottom run ends at left - 1, so the bottom-left pixel takes the bottom-right
    // colour.
    segment({r.left(), r.bottom()}, {r.left(), r.top()}, topLeft);
    segment({r.left(), r.top()}, {r.right(), r.top()}, topLeft);
    segment({r.right(), r.top()}, {r.right(), r.bottom()}, bottomRight);
    segment({r.right(), r.bottom()}, {r.left() - 1, r.bottom()}, bottomRight);
}

void ButtonRenderer::background(const ButtonLook& look, quint32 faceColour, quint32 second)
{
    const int w = look.size.width();
    const int h = look.size.height();
    quint32 first = faceColour;
    // hoverFace is used while the hover timer runs, except on a plain button shown pressed or on a
    // toggle that is set.
    const bool hoverFill = look.tracking && !((look.mode == 0 && look.pressedLook()) ||
                                              (look.mode != 0 && look.value));
    if (hoverFill)
        first = look.hoverFace;

    if (elliptic(look.shape)) {
        // Outside the ellipse the container shows through in its own colour.
        m_painter.setClipping(false);
        // The whole rectangle takes the container colour first, then clipping to the inner ellipse
        // keeps the face inside it.
        fill(QRect(0, 0, w, h), look.parentBack);
        m_painter.setClipRegion(m_clip);
    }

    // Gradient modes 1 and 2 run across the width, 3 and 4 down the height, and 2 and 4 swap the
    // two ends. Any other mode gives a flat fill.
    if (look.gradientMode < 1 || look.gradientMode > 4) {
        fill(QRect(0, 0, w, h), first);
        return;
    }

    const bool across = look.gradientMode <= 2;
    if (look.gradientMode == 2 || look.gradientMode == 4)
        std::swap(first, second);
    const int extent = across ? w : h;
    const int screenExtent = across ? look.screen.width() : look.screen.height();
    // Bands are 2 pixels thick when the screen is less than four times the button's extent. For
    // example, on a 1920-wide screen a 600-wide button gets 300 bands of 2, and a 100-wide one
    // gets 100 bands of 1.
    const int thickness = extent > 0 && screenExtent / extent < 4 ? 2 : 1;
    const int bands = extent / thickness;
    fill(QRect(0, 0, w, h), second); // any odd pixel left after the bands

    double r = first & 0xFF;
    double g = double(first & 0xFF00) / 255.0;
    double b = double(first & 0xFF0000) / 65280.0;
    const double r1 = second & 0xFF;
    const double g1 = ColorShift::roundHalfEven(double(second & 0xFF00) / 255.0);
    const double b1 = ColorShift::roundHalfEven(double(second & 0xFF0000) / 65280.0);
    // Each band after the first adds one equal step, so the last band lands on the second colour.
    // For example, red from 0 to 200 over 5 bands gives 0, 50, 100, 150, 200. A single band
    // divides by 1 rather than 0.
    const double steps = bands > 1 ? bands - 1 : 1;
    const double dr = (r1 - r) / steps;
    const double dg = (g1 - g) / steps;
    const double db = (b1 - b) / steps;
    for (int i = 0; i < bands; ++i) {
        quint32 colour = first;
        if (i > 0) {
            r = std::clamp(r + dr, 0.0, 255.0);
            g = std::clamp(g + dg, 0.0, 255.0);
            b = std::clamp(b + db, 0.0, 255.0);
            // Each channel is clamped into 0..255 and then truncated by int().
            colour = ColorShift::rgb(int(r), int(g), int(b));
        }
        const QRect band =
            across ? QRect(i * thickness, 0, thickness, h) : QRect(0, i * thickness, w, thickness);
        fill(band, colour);
    }
}

void ButtonRenderer::focusDots(const ButtonLook& look, quint32 bgr)
{
    if (!look.hasFocus || !look.showFocusRect || !look.enabled)
        return;
    // Dots lie on the rectangle 3 pixels inside the body, on every second pixel starting from its
    // corners.
    const QRect r(m_left + 3, 3, m_right - m_left - 6, look.size.height() - 6);
    if (r.width() < 2 || r.height() < 2)
        return;
    for (int x = r.left(); x <= r.right(); x += 2) {
        pixel(x, r.top(), bgr);
        pixel(x, r.bottom(), bgr);
    }
    for (int y = r.top(); y <= r.bottom(); y += 2) {
        pixel(r.left(), y, bgr);
        pixel(r.right(), y, bgr);
    }
}

// The states are 0 normal, 1 default look, 2 pressed, 3 hot. A held or set toggle counts as
// pressed, or as default when it has the default look. Hot without a press overrides everything,
// and a default look with the focus rectangle hidden drops back to 0.
int ButtonRenderer::visualState(const ButtonLook& look)
{
    int state = look.pressedLook() ? 2 : (look.defaultLook ? 1 : 0);
    if (look.mode != 0 && (look.held || look.value))
        state = look.defaultLook ? 1 : 2;
    if (look.hot && !look.pressed)
        state = 3;
    if (state == 1 && !look.showFocusRect)
        state = 0;
    return state;
}

void ButtonRenderer::render(const ButtonLook& look)
{
    // Nothing is drawn while the surface is missing or is sized for a different look.
    if (!m_painter.isActive() || m_size != look.size)
        return;
    m_painter.setClipping(false);
    switch (look.style) {
    case 0:
        style0(look);
        break;
    case 1:
        style1(look);
        break;
    case 2:
        style2(look);
        break;
    case 3:
        style3(look);
        break;
    case 4:
        style4(look);
        break;
    case 5:
        style5(look);
        break;
    case 6:
        style6(look);
        break;
    // Any other value, negative or above 6, draws as style 7.
    default:
        style7(look);
        break;
    }
    m_painter.setClipping(false);
}

void ButtonRenderer::style2(const ButtonLook& look)
{
    const int w = look.size.width();
    const int h = look.size.height();
    // A toggle lightens to look.light while set. Only a plain button darkens when disabled, or
    // shows the shade when pressed without a gradient.
    const quint32 f = look.mode == 0 ? look.face : (look.value ? look.light : look.face);
    quint32 fillFace = f;
    if (look.mode == 0) {
        if (!look.enabled)
            fillFace = shiftB(f, -24);
        else if (look.pressedLook() && look.gradientMode == 0)
            fillFace = look.shade;
    }
    // With a gradient, the far end is the gradient colour shifted by 48; without one, both ends
    // are the fill face, which makes the fill flat.
    const quint32 second = look.gradientMode != 0 ? shiftB(look.gradientColor, 48) : fillFace;
    background(look, fillFace, second);

    std::array<qint64, 13> line{};
    // Disabled, only the outer ring is drawn, in the face shifted by -84; the inner rings are -1
    // and skipped.
    if (!look.enabled) {
        for (int i = 1; i <= 8; ++i)
            line[i] = -1;
        for (int i = 9; i <= 12; ++i)
            line[i] = shiftB(f, -84);
    } else {
        for (int i = 9; i <= 12; ++i)
            line[i] = kStyle2Border;
        // Each state replaces rings 1 and 2 and keeps the border colour on the outer ring. States
        // 1 and 3 use fixed colours, while 0 and 2 derive theirs from the face.
        switch (visualState(look)) {
        case 1:
            line = {0,        0xF0D1B5, 0xF7D7BD, 0xF0D1B5, 0xE7AE8C, 0xE7AE8C, 0xFFDFBF,
                    0xE7AE8C, 0xEF826B, line[9],  line[10], line[11], line[12]};
            break;
        case 2:
            line = {0,
                    shiftB(f, -22),
                    shiftB(f, -24),
                    f,
                    shiftB(f, 10),
                    shiftB(f, -32),
                    shiftB(f, -32),
                    shiftB(f, 5),
                    shiftB(f, 16),
                    line[9],
                    line[10],
                    line[11],
                    line[12]};
            break;
        case 3:
            line = {0,        0x6BCBFF, 0x8CDBFF, 0x6BCBFF, 0x31B2FF, 0x31B2FF, 0xA6E9FF,
                    0x31B2FF, 0x0096E7, line[9],  line[10], line[11], line[12]};
            break;
        default:
            line = {0,
                    shiftB(f, -10),
                    shiftB(f, 10),
                    shiftB(f, -24),
                    shiftB(f, -32),
                    shiftB(f, -5),
                    shiftB(f, 16),
                    shiftB(f, -36),
                    shiftB(f, -48),
                    line[9],
                    line[10],
                    line[11],
                    line[12]};
            break;
        }
    }

    if (elliptic(look.shape)) {
        ellipseRings(look, line[9], line[6], line[2]);
    } else {
        rings(line, h);
        if (pointed(look.shape))
            pointedEdges(look, line);
        // Rounded corners: the outer colour on the inner corner pixel.
        if (m_left == 0) {
            // Drawn after the rings, so the outer colour replaces ring 2's corner pixel. A pointed
            // side has no such corners.
            pixel(1, 1, line[9]);
            pixel(1, h - 2, line[9]);
        }
        if (m_right == w) {
            pixel(w - 2, 1, line[9]);
            pixel(w - 2, h - 2, line[9]);
        }
    }

    // The hover ring takes precedence over the default ring, and neither is drawn on a disabled
    // button.
    qint64 ring = -1;
    if (look.tracking)
        ring = kHotRing;
    else if (look.defaultLook)
        ring = kDefaultRing;
    if (ring >= 0 && look.enabled) {
        if (elliptic(look.shape)) {
            m_painter.setPen(toQColor(quint32(ring)));
            m_painter.setBrush(Qt::NoBrush);
            const int grow = look.shape == 6 ? 1 : 0;
            m_painter.drawEllipse(QRect(3 - grow, 3 - grow, w - 7 + 2 * grow, h - 7 + 2 * grow));
        } else {
            // One pixel inside the two inner rings.
            const QRect r(m_left + 3, 3, m_right - m_left - 6, h - 6);
            if (r.width() > 1 && r.height() > 1)
                frame(r, ring, ring);
        }
    }

    // The disabled caption colour is the fill face shifted by -104; the set value also moves the
    // content.
    captionAndPicture(look, fillFace, shiftB(fillFace, -104), look.value);
}

void ButtonRenderer::style7(const ButtonLook& look)
{
    const int w = look.size.width();
    const int h = look.size.height();
    quint32 fillFace = look.face;
    if (look.mode == 0) {
        if (look.pressedLook())
            fillFace = look.shade;
    } else if (look.value) {
        fillFace = look.light;
    }
    const quint32 second = look.gradientMode != 0 ? shift(look.gradientColor, 31) : fillFace;
    background(look, fillFace, second);

    int state = visualState(look);
    // Style 7 shows a toggle sunk only while it is set, not while it is merely held.
    if (look.mode != 0 && (look.held || look.value))
        state = look.value ? 2 : 0;
    // Sunken rings take shades of grey on a flat fill, and shades of the face with a gradient.
    const quint32 x = look.gradientMode == 0 ? kGrey : look.face;

    // Ellipses get no rings in this style, only the fill, picture and caption.
    if (look.shape <= 3) {
        std::array<qint64, 13> line{};
        if (state == 2) {
            line[1] = line[2] = shift(x, -32);
            line[3] = line[4] = x;
            line[5] = line[6] = shift(x, -64);
            line[7] = line[8] = shift(x, -16);
        } else {
            line[1] = line[2] = kWhite;
            line[3] = line[4] = fillFace;
            line[5] = line[6] = shiftB(fillFace, 31);
            line[7] = line[8] = shiftB(fillFace, -64);
        }
        for (int i = 9; i <= 12; ++i)
            line[i] = kBlack;
        rings(line, h);
        if (pointed(look.shape))
            pointedEdges(look, line);
        // These corner pixels come after the rings: black on the outer corners, with the inner
        // rings' colours carried across the bevel.
        if (m_left == 0) {
            pixel(3, 3, line[1]);
            pixel(1, h - 3, line[3]);
            pixel(2, 2, line[5]);
            pixel(1, h - 2, kBlack);
            pixel(1, 1, kBlack);
        }
        if (m_right == w) {
            pixel(w - 4, h - 4, line[3]);
            pixel(w - 3, 1, line[3]);
            pixel(w - 3, h - 3, line[7]);
            pixel(w - 2, h - 2, kBlack);
            pixel(w - 2, 1, kBlack);
        }
    }
    // -1 makes a disabled caption fall back to grey drawn over a white copy.
    captionAndPicture(look, fillFace, -1, look.value);
}

// The other styles keep the structure of the two above with their own
// constants; their pixel paths are ours.

void ButtonRenderer::style0(const ButtonLook& look)
{
    const int h = look.size.height();
    // A button is sunken while shown pressed, or when a toggle is held or set.
    const bool sunken = look.pressedLook() || (look.mode != 0 && (look.held || look.value));
    const quint32 face = sunken ? ColorShift::rgb(233, 233, 233) : look.face;
    background(look, face, look.gradientMode ? look.gradientColor : face);
    const QRect outer(m_left, 0, m_right - m_left, h);
    if (elliptic(look.shape)) {
        // On an ellipse, the outer and middle rings swap white and grey when sunken.
        ellipseRings(look, sunken ? kGrey : kWhite, sunken ? kWhite : kGrey, -1);
    } else if (sunken) {
        frame(outer, kGrey, kWhite);
        frame(outer.adjusted(1, 1, -1, -1), shift(look.face, -48), look.face);
    } else {
        frame(outer, kWhite, shift(look.face, -48));
        frame(outer.adjusted(1, 1, -1, -1), look.face, kGrey);
    }
    // The default look paints a black outer frame over the white and shaded one.
    if (look.defaultLook && look.showFocusRect && !elliptic(look.shape))
        frame(outer, kBlack, kBlack);
    focusDots(look, kBlack);
    captionAndPicture(look, face, -1, look.value);
}

void ButtonRenderer::style1(const ButtonLook& look)
{
    const int h = look.size.height();
    const bool sunken = look.pressedLook() || (look.mode != 0 && (look.held || look.value));
    const quint32 face = sunken ? shift(look.face, -16) : look.face;
    background(look, face, look.gradientMode ? look.gradientColor : face);
    const QRect outer(m_left, 0, m_right - m_left, h);
    const int state = visualState(look);
    if (elliptic(look.shape)) {
        // The outer ellipse ring is always grey; the middle ring darkens the face when sunken and
        // is white otherwise.
        ellipseRings(look, kGrey, sunken ? shift(look.face, -32) : kWhite, -1);
    } else {
        frame(outer, kGrey, kGrey);
        if (sunken)
            frame(outer.adjusted(1, 1, -1, -1), shift(look.face, -32), shift(look.face, 16));
        else if (state == 3)
            frame(outer.adjusted(1, 1, -1, -1), kWhite, shift(look.face, -40));
        else
            frame(outer.adjusted(1, 1, -1, -1), shift(look.face, 24), shift(look.face, -24));
    }
    focusDots(look, kBlack);
    captionAndPicture(look, face, -1, look.value);
}

void ButtonRenderer::style3(const ButtonLook& look)
{
    const int h = look.size.height();
    const int state = visualState(look);
    const quint32 face = state == 2 ? shift(look.face, -16) : look.face;
    // A soft vertical shading from the face towards the light grey.
    if (look.gradientMode == 0) {
        // A copy with gradientMode 3 makes background draw a top-to-bottom blend without changing
        // the caller's look.
        ButtonLook shaded = look;
        shaded.gradientMode = 3;
        background(shaded, face, state == 2 ? look.shade : look.light);
    } else {
        background(look, face, look.gradientColor);
    }
    // The border colour is fixed while enabled; a disabled button uses the shade.
    const quint32 border = look.enabled ? 0xCC9999 : look.shade;
    const QRect outer(m_left, 0, m_right - m_left, h);
    if (elliptic(look.shape)) {
        ellipseRings(look, border, -1, -1);
    } else {
        frame(outer, border, border);
        if (state == 2)
            frame(outer.adjusted(1, 1, -1, -1), shift(look.face, -26), look.light);
        else
            frame(outer.adjusted(1, 1, -1, -1), look.light, shift(look.face, -26));
    }
    // A third frame, 2 pixels in: the hot ring colour when hot, the border colour for the default
    // look.
    if ((state == 3 || state == 1) && look.enabled && !elliptic(look.shape))
        frame(outer.adjusted(2, 2, -2, -2), state == 3 ? ButtonRenderer::kHotRing : border,
              state == 3 ? ButtonRenderer::kHotRing : border);
    // Style 3 is the only style that passes a disabled caption colour (the shade), and
    // captionAndPicture never moves its content.
    captionAndPicture(look, face, look.enabled ? -1 : look.shade, look.value);
}

void ButtonRenderer::style4(const ButtonLook& look)
{
    const int h = look.size.height();
    const int state = visualState(look);
    const bool sunken = state == 2;
    const quint32 face = sunken ? shift(look.face, -48) : look.face;
    background(look, face, look.gradientMode ? look.gradientColor : face);
    const QRect outer(m_left, 0, m_right - m_left, h);
    if (elliptic(look.shape)) {
        // Style 4 draws an edge only outside the normal state: when hot, pressed or shown with the
        // default look.
        if (state != 0)
            ellipseRings(look, sunken ? kGrey : kWhite, -1, -1);
    } else if (sunken) {
        frame(outer, kGrey, kWhite);
    } else if (state == 3 || state == 1) {
        frame(outer, kWhite, kGrey);
    }
    focusDots(look, kGrey);
    captionAndPicture(look, face, -1, look.value);
}

void ButtonRenderer::style5(const ButtonLook& look)
{
    const int h = look.size.height();
    const int state = visualState(look);
    const bool sunken = state == 2;
    const quint32 face = sunken ? shift(look.face, -32) : look.face;
    background(look, face, look.gradientMode ? look.gradientColor : face);
    if (elliptic(look.shape)) {
        ellipseRings(look, shift(look.parentBack, -64), sunken ? kGrey : kWhite, -1);
    } else {
        // A drop shadow in a darker tone of the container, the body above it.
        const int offset = sunken ? 0 : 1;
        const quint32 shadow = shift(look.parentBack, -64);
        // The right column and bottom row first take the container colour. The shadow is then
        // drawn on them starting one pixel in, so the top-right and bottom-left corner pixels keep
        // the container's colour.
        fill(QRect(m_right - 1, 0, 1, h), look.parentBack);
        fill(QRect(m_left, h - 1, m_right - m_left, 1), look.parentBack);
        segment({m_right - 1, 1}, {m_right - 1, h}, shadow);
        segment({m_left + 1, h - 1}, {m_right, h - 1}, shadow);
        // Raised, the body's frame sits one pixel up and left, clear of the shadow; pressed, it
        // moves down onto the shadow.
        const QRect body(m_left + 1 - offset, 1 - offset, m_right - m_left - 2, h - 2);
        frame(body, sunken ? kGrey : kWhite, sunken ? kWhite : shift(look.face, -32));
    }
    focusDots(look, kBlack);
    captionAndPicture(look, face, -1, look.value);
}

void ButtonRenderer::style6(const ButtonLook& look)
{
    const int h = look.size.height();
    const int state = visualState(look);
    const bool sunken = state == 2;
    quint32 face = look.face;
    // Style 6 darkens the face by 48 when pressed and lightens it by 8 when hot.
    if (sunken)
        face = shift(look.face, -48);
    else if (state == 3)
        face = shift(look.face, 8);
    background(look, face, look.gradientMode ? look.gradientColor : face);
    const QRect outer(m_left, 0, m_right - m_left, h);
    if (elliptic(look.shape)) {
        ellipseRings(look, kGrey, sunken ? -1 : 0xDFDFDF, -1);
    } else {
        frame(outer, kGrey, kGrey);
        if (!sunken)
            frame(outer.adjusted(1, 1, -1, -1), 0xDFDFDF, face);
    }
    focusDots(look, kGrey);
    captionAndPicture(look, face, -1, look.value);
}

void ButtonRenderer::layout(const ButtonLook& look)
{
    // Caption images are cleared, since the text, font or size may have changed.
    for (auto& entry : m_captionCache)
        entry.image = QImage();
    m_captionText = look.caption;
    // "||" in the caption stands for a line break.
    m_captionText.replace(QLatin1String("||"), QLatin1String("\n"));
    m_captionFlags = Qt::TextWordWrap | Qt::TextShowMnemonic | alignFlag(look.captionAlign);

    const int h = look.size.height();
    const int left = m_left;
    const int right = m_right;
    const int bodyW = right - left;
    const bool pic = look.hasPicture();
    const int px = pic ? look.picturePx : 0;
    // pictureAlign 0..3 put the picture beside the caption, 4 and 5 above or below it. With a
    // caption present, values above 5 reach the last branch and lay out like 3.
    const bool side = pic && look.pictureAlign >= 0 && look.pictureAlign <= 3;
    const bool stacked = pic && (look.pictureAlign == 4 || look.pictureAlign == 5);

    // 12 pixels of margin, 6 on each side. A side picture up to 32 pixels wide also reduces the
    // text width; a larger one does not.
    const int availW = std::max(1, bodyW - 12 - (side && px <= 32 ? px : 0));
    const int availH = std::max(1, h - 12 - (stacked ? px : 0));
    QSize text(0, 0);
    if (!m_captionText.isEmpty()) {
        const QFontMetrics fm(look.font);
        text = fm.boundingRect(QRect(0, 0, availW, availH), m_captionFlags, m_captionText).size();
        if (look.captionStyle == 1 || look.captionStyle == 2)
            text += QSize(2, 2);
    }
    m_textSize = text;

    const auto placeX = [&look](int from, int to, int width) {
        switch (look.captionAlign) {
        case 0:
            return from;
        case 1:
            return to - width;
        default:
            return from + (to - from - width) / 2;
        }
    };

    int capX = 0;
    // Both parts are centred vertically by default; for example, a 16-pixel picture in a 24-high
    // button sits at y 4.
    int capY = (h - text.height()) / 2;
    int picX = 0;
    int picY = (h - px) / 2;
    if (!pic) {
        capX = placeX(left + 6, right - 6, text.width());
    } else if (m_captionText.isEmpty()) {
        picX = left + (bodyW - px) / 2; // a picture alone sits in the middle
    } else if (stacked) {
        picX = left + (bodyW - px) / 2;
        capX = placeX(left + 6, right - 6, text.width());
        // The picture, a 6-pixel gap and the text are centred as one column. For example, 16 + 6 +
        // 14 = 36 in a 48-high button starts at 6, and with align 4 the caption starts at 28.
        const int group = px + 6 + text.height();
        const int top = (h - group) / 2;
        if (look.pictureAlign == 4) {
            picY = top;
            capY = top + px + 6;
        } else {
            capY = top;
            picY = top + text.height() + 6;
        }
    } else if (look.pictureAlign == 0) {
        picX = left + 6;
        capX = placeX(picX + px + 6, right - 6, text.width());
    } else if (look.pictureAlign == 1) {
        picX = right - 6 - px;
        capX = placeX(left + 6, picX - 6, text.width());
    } else {
        // 2 and 3: the picture travels with the caption.
        const int group = px + 6 + text.width();
        const int groupX = placeX(left + 6, right - 6, group);
        if (look.pictureAlign == 2) {
            picX = groupX;
            capX = groupX + px + 6;
        } else {
            capX = groupX;
            picX = groupX + text.width() + 6;
        }
    }
    m_captionRect = QRect(QPoint(capX, capY), text);
    m_picturePos = QPoint(picX, picY);
}

const QImage& ButtonRenderer::captionImage(const ButtonLook& look, quint32 bgr)
{
    // Caption images are cached by colour alone; layout and prepareSurface clear them whenever the
    // text, font or dpr may change. A new colour takes the next slot round-robin, whether or not
    // that slot holds an image.
    for (const auto& entry : m_captionCache) {
        if (!entry.image.isNull() && entry.bgr == bgr)
            return entry.image;
    }
    CaptionCache& entry = m_captionCache[size_t(m_nextCache)];
    m_nextCache = (m_nextCache + 1) % int(m_captionCache.size());
    // Two pixels of room around the text for overhanging glyphs.
    const QSize inner = m_textSize.isEmpty() ? QSize(1, 1) : m_textSize;
    entry.bgr = bgr;
    const QSize logical = inner + QSize(4, 4);
    entry.image = QImage(int(std::ceil(logical.width() * m_dpr - 0.001)),
                         int(std::ceil(logical.height() * m_dpr - 0.001)),
                         QImage::Format_ARGB32_Premultiplied);
    entry.image.setDevicePixelRatio(m_dpr);
    entry.image.fill(Qt::transparent);
    QPainter p(&entry.image);
    p.setFont(look.font);
    p.setPen(toQColor(bgr));
    p.drawText(QRect(QPoint(2, 2), inner), m_captionFlags, m_captionText);
    return entry.image;
}

void ButtonRenderer::drawCaption(const ButtonLook& look, QPoint offset, quint32 bgr)
{
    const QImage& img = captionImage(look, bgr);
    // The image carries a 2-pixel margin, so it is drawn 2 up and left of the caption rect.
    m_painter.drawImage(m_captionRect.topLeft() + offset - QPoint(2, 2), img);
}

void ButtonRenderer::captionAndPicture(const ButtonLook& look, quint32 fillFace,
                                       qint64 disabledText, bool setFlag)
{
    QPoint moved(0, 0);
    // Pressed or set content moves 1 down and, except on ellipses, 1 right; style 3 never moves
    // it.
    if ((look.pressedLook() || setFlag) && look.style != 3)
        moved = QPoint(look.shape <= 3 ? 1 : 0, 1);
    if (elliptic(look.shape))
        m_painter.setClipRegion(m_clip);
    else
        m_painter.setClipping(false);

    if (look.hasPicture()) {
        const int px = look.picturePx;
        const QPoint at = m_picturePos + moved;
        if (look.enabled) {
            m_painter.drawImage(at, look.picture.image(px, m_dpr));
        } else {
            const QImage& dim =
                look.picture.disabledImage(px, shift(0xC0C0C0, 36), shift(0xC0C0C0, -36), m_dpr);
            // The disabled image is one pixel larger, with its (1, 1) on the picture's origin,
            // hence the step back.
            m_painter.drawImage(at - QPoint(1, 1), dim);
        }
    }

    if (m_captionText.isEmpty())
        return;
    if (look.enabled) {
        // The hover text colour applies only while the hover timer runs and no press is in
        // progress.
        const bool hover = look.tracking && !look.pressed;
        const quint32 text = hover ? look.hoverForeColor : look.foreColor;
        if (look.captionStyle == 1 || look.captionStyle == 2) {
            // Style 1 puts a copy shifted -40 from the fill at (-1, 0) and one shifted +40 at (1,
            // 2); style 2 swaps the signs. The text colour comes last, one pixel down.
            const int amount = look.captionStyle == 1 ? -40 : 40;
            drawCaption(look, moved + QPoint(-1, 0), shift(fillFace, amount));
            drawCaption(look, moved + QPoint(1, 2), shift(fillFace, -amount));
            drawCaption(look, moved + QPoint(0, 1), text);
        } else {
            drawCaption(look, moved, text);
        }
    } else if (disabledText >= 0 && look.gradientMode == 0) {
        drawCaption(look, moved, quint32(disabledText));
    } else {
        drawCaption(look, moved + QPoint(1, 1), kWhite);
        drawCaption(look, moved, kGrey);
    }
}
