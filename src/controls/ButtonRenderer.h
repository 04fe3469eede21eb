#pragma once

#include "controls/ButtonLook.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>

#include <array>

// Paints the button into an off-screen image of the control's size; the
// widget copies that image to the screen in one step. The painter stays
// open on the image between redraws, and captions and pictures are cached,
// so a redraw of an unchanged button allocates nothing. The image has the
// screen's device pixels (the control's size times its device-pixel ratio);
// drawing is in the control's logical pixels.
class ButtonRenderer {
public:
    ButtonRenderer() = default;
    ~ButtonRenderer();
    ButtonRenderer(const ButtonRenderer&) = delete;
    ButtonRenderer& operator=(const ButtonRenderer&) = delete;

    // The window outline for look.size, shape, style and enabled state; also
    // the left and right ends of the body and, for ellipses, the clip.
    void rebuildOutline(const ButtonLook& look);
    const QRegion& outline() const { return m_outline; }
    int leftEnd() const { return m_left; }
    int rightEnd() const { return m_right; }

    // Makes (or remakes at a new size or ratio) the off-screen image.
    void prepareSurface(QSize size, qreal dpr = 1.0);
    void releaseSurface();
    bool hasSurface() const { return m_painter.isActive(); }
    // True when the surface is made for this logical size and ratio.
    bool fits(QSize size, qreal dpr) const
    {
        return hasSurface() && m_size == size && m_dpr == dpr;
    }
    const QImage& surface() const { return m_surface; }
    QSize surfaceSize() const { return m_size; }
    qreal surfaceRatio() const { return m_dpr; }

    // Places caption and picture.
    void layout(const ButtonLook& look);
    QRect captionRect() const { return m_captionRect; }
    QPoint picturePos() const { return m_picturePos; }

    // Runs the style routine of look.style into the surface.
    void render(const ButtonLook& look);

    // The state index of the border tables: 0 normal, 1 default, 2 pressed, 3 hot.
    static int visualState(const ButtonLook& look);

    // Ring colours of style 2.
    static constexpr quint32 kHotRing = 0x0096E7;     // (231, 150, 0)
    static constexpr quint32 kDefaultRing = 0xEF826B; // (107, 130, 239)
    static constexpr quint32 kStyle2Border = 0x733C00;

private:
    void fill(const QRect& r, quint32 bgr);
    void pixel(int x, int y, qint64 bgr);
    // A one-pixel line from a up to, not including, b; colour -1 is skipped.
    void segment(QPoint a, QPoint b, qint64 bgr);
    void rings(const std::array<qint64, 13>& line, int h);
    void pointedEdges(const ButtonLook& look, const std::array<qint64, 13>& line);
    void ellipseRings(const ButtonLook& look, qint64 outer, qint64 middle, qint64 inner);
    void background(const ButtonLook& look, quint32 faceColour, quint32 second);
    void focusDots(const ButtonLook& look, quint32 bgr);
    void frame(const QRect& r, qint64 topLeft, qint64 bottomRight);

    void style0(const ButtonLook& look);
    void style1(const ButtonLook& look);
    void style2(const ButtonLook& look);
    void style3(const ButtonLook& look);
    void style4(const ButtonLook& look);
    void style5(const ButtonLook& look);
    void style6(const ButtonLook& look);
    void style7(const ButtonLook& look);

    // Caption and picture; disabledText -1 when the style supplies none.
    void captionAndPicture(const ButtonLook& look, quint32 fillFace, qint64 disabledText,
                           bool setFlag);
    void drawCaption(const ButtonLook& look, QPoint offset, quint32 bgr);
    const QImage& captionImage(const ButtonLook& look, quint32 bgr);

    QImage m_surface;
    QSize m_size; // logical
    qreal m_dpr = 1.0;
    QPainter m_painter;
    QRegion m_outline;
    QRegion m_clip;
    int m_left = 0;
    int m_right = 0;
    int m_shape = 0;

    QRect m_captionRect;
    QSize m_textSize;
    QPoint m_picturePos;
    QString m_captionText; // the caption with its line breaks

    struct CaptionCache {
        quint32 bgr = 0;
        QImage image;
    };
    std::array<CaptionCache, 4> m_captionCache;
    int m_nextCache = 0;
    int m_captionFlags = 0;
};
