/*
 * Draws a window skin picture once per device-pixel ratio and paints the window frame from it. The
 * frame is eight pieces copied or stretched from the picture, followed by the icon and the bold
 * caption. Piece positions are written in twips and turned into logical pixels by dividing by Tw.
 * Source rectangles are then scaled by the ratio, because they address the picture's device
 * pixels.
 */
#include "app/SkinPainter.h"

#include "common/AppInfo.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal Tw = AppInfo::TwipsPerPixel;
// SkinW and SkinH give the picture's logical size; TitleH and BottomH are the heights of its top
// and bottom bands.
constexpr int SkinW = 200; // pixels: 3000 x 1800 twips
constexpr int SkinH = 120;
constexpr int TitleH = 29;
constexpr int BottomH = 28;

const QColor Dark(84, 56, 36);
const QColor Gold(206, 168, 104);

// Every coordinate is divided by Tw, so twips(0, 0, PW, PH) covers the whole picture.
QRectF twips(qreal l, qreal t, qreal w, qreal h)
{
    return QRectF(l / Tw, t / Tw, w / Tw, h / Tw);
}

void drawGlyphButton(QPainter& p, const QRectF& r, bool close)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(233, 211, 176), 1.2));
    p.setBrush(QColor(143, 91, 55));
    // The 0.75 inset keeps the 1.2-wide outline inside r.
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 3.5, 3.5);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center();
    if (close) {
        // The close cross spans 7 pixels each way around the centre; the minimise bar is 8 pixels
        // wide, 3 pixels below it.
        p.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
        p.drawLine(c + QPointF(3.5, -3.5), c + QPointF(-3.5, 3.5));
    } else {
        p.drawLine(c + QPointF(-4, 3), c + QPointF(4, 3));
    }
    // Antialiasing is switched off again so the later fills and grip lines stay crisp.
    p.setRenderHint(QPainter::Antialiasing, false);
}

QPixmap makeSkin(qreal dpr)
{
    // The device size is rounded up: at ratio 1.33, 200 x 120 becomes 266 x 160 (159.6 rounded
    // up). Setting the ratio keeps the drawing below in 200 x 120 logical pixels.
    QPixmap pm(int(std::ceil(SkinW * dpr)), int(std::ceil(SkinH * dpr)));
    pm.setDevicePixelRatio(dpr);
    pm.fill(AppInfo::windowColor());
    QPainter p(&pm);
    // Title band with a gold rule under it.
    QLinearGradient title(0, 0, 0, TitleH);
    title.setColorAt(0, QColor(136, 96, 64));
    title.setColorAt(0.5, QColor(112, 76, 50));
    title.setColorAt(1, QColor(92, 62, 40));
    p.fillRect(QRect(0, 0, SkinW, TitleH), title);
    p.fillRect(QRect(0, TitleH, SkinW, 2), Gold);
    p.fillRect(QRect(0, TitleH + 2, SkinW, 1), QColor(176, 150, 116));
    // A soft light along the top edge.
    p.fillRect(QRect(0, 0, SkinW, 1), QColor(170, 130, 92));
    // Bottom band.
    QLinearGradient bottom(0, SkinH - BottomH, 0, SkinH);
    bottom.setColorAt(0, QColor(112, 78, 52));
    bottom.setColorAt(1, QColor(78, 50, 32));
    p.fillRect(QRect(0, SkinH - BottomH, SkinW, BottomH), bottom);
    p.fillRect(QRect(0, SkinH - BottomH - 2, SkinW, 2), Gold);
    // Side borders.
    for (int x : {0, SkinW - 4}) {
        p.fillRect(QRect(x, 0, 4, SkinH), Dark);
    }
    // The inner gold lines run from just under the title rule to the bottom rule: 120 - 29 - 28 -
    // 4 = 59 pixels, from y 31 to y 90.
    p.fillRect(QRect(4, TitleH + 2, 1, SkinH - TitleH - BottomH - 4), Gold);
    p.fillRect(QRect(SkinW - 5, TitleH + 2, 1, SkinH - TitleH - BottomH - 4), Gold);
    // Title-bar buttons where the close and minimise images lie.
    drawGlyphButton(p, QRectF(SkinW - 630 / Tw, 75 / Tw, 18, 18), false);
    drawGlyphButton(p, QRectF(SkinW - 315 / Tw, 75 / Tw, 18, 18), true);
    // A small grip in the bottom-right corner.
    p.setPen(QColor(206, 168, 104, 160));
    // Three diagonal strokes, 4 pixels apart, each ending 4 pixels from the corner.
    for (int i = 0; i < 3; ++i)
        p.drawLine(SkinW - 8 - i * 4, SkinH - 4, SkinW - 4, SkinH - 8 - i * 4);
    return pm;
}

} // namespace

namespace SkinPainter {

const QPixmap& skin(qreal dpr)
{
    // One window on one screen: the last ratio asked for is the one kept.
    static QPixmap pm;
    // A change of ratio rebuilds the picture, so the kept picture always matches the ratio last
    // passed in.
    if (pm.isNull() || pm.devicePixelRatio() != dpr)
        pm = makeSkin(dpr);
    return pm;
}

void paint(QPainter& p, const QSize& window, const QString& caption)
{
    // A painter without a device paints at ratio 1.
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const QPixmap& pm = skin(dpr);
    // The window size is turned into twips so the piece table uses one unit throughout; a target
    // width of W converts back to the window width in pixels.
    const qreal W = window.width() * Tw;
    const qreal H = window.height() * Tw;
    const qreal PW = SkinW * Tw;
    const qreal PH = SkinH * Tw;
    // The band slices, 120 twips wide, and the side slices, 40 twips high, are stretched along the
    // window. The corner pieces come after them and are copied unstretched, covering the stretched
    // ends.
    struct Piece {
        QRectF source;
        QRectF target;
    };
    // Later pieces overdraw earlier ones.
    const Piece pieces[] = {
        {twips(420, 0, 120, 600), twips(420, 0, W, 600)},
        {twips(420, PH - 600, 120, 600), twips(420, H - 600, W, 600)},
        {twips(0, 880, 200, 40), twips(0, 0, 200, H)},
        {twips(PW - 200, 880, 200, 40), twips(W - 200, 0, 200, H)},
        {twips(0, 0, 450, 600), twips(0, 0, 450, 600)},
        {twips(0, PH - 600, 450, 600), twips(0, H - 600, 450, 600)},
        {twips(PW - 1665, 0, 1665, 435), twips(W - 1665, 0, 1665, 435)},
        {twips(PW - 1665, PH - 525, 1665, 525), twips(W - 1665, H - 525, 1665, 525)},
    };
    // Stretching a uniform slice without smoothing only repeats pixels, so band edges stay sharp.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Source rectangles address the picture's device pixels.
    for (const Piece& piece : pieces) {
        const QRectF& s = piece.source;
        p.drawPixmap(piece.target, pm,
                     QRectF(s.x() * dpr, s.y() * dpr, s.width() * dpr, s.height() * dpr));
    }
    // The icon box is 240 twips square at (100, 80); the icon is asked for at 16 x 16 logical
    // pixels at the same ratio.
    const QRectF icon = twips(100, 80, 240, 240);
    p.drawPixmap(icon.toRect(),
                 QIcon(QStringLiteral(":/icons/app.svg")).pixmap(QSize(16, 16), dpr));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    const QPointF at = twips(420, 100, 0, 0).topLeft();
    // The caption box is 20 pixels high and ends 60 pixels before the right edge of the window.
    p.drawText(QRectF(at, QSizeF(window.width() - at.x() - 60, 20)), Qt::AlignLeft | Qt::AlignTop,
               caption);
}

} // namespace SkinPainter
