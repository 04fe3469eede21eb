#pragma once

#include <QCursor>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

// A picture object of the button control: an icon (drawn with its
// transparency, SVG, .ico or .cur) or a bitmap (drawn scaled with a
// transparent colour). Copies share the loaded data.
class ButtonPicture {
public:
    enum class Kind { None, Icon, Bitmap };

    ButtonPicture() = default;
    // A file path or resource path (":/..."); SVG, .ico and .cur are icons.
    static ButtonPicture fromFile(const QString& path);
    static ButtonPicture fromImage(const QImage& image, Kind kind = Kind::Bitmap);
    // What source() gives back: a path, or the image inline as a data URL.
    static ButtonPicture fromSource(const QString& source);

    bool isNull() const { return !d; }
    Kind kind() const { return d ? d->kind : Kind::None; }
    // The measured size of the picture (an SVG's own size, an image's pixels).
    QSize size() const { return d ? d->size : QSize(); }
    QString source() const;

    // The picture fitted into a px-square, aspect kept, transparent outside
    // the drawing (premultiplied ARGB). Cached per size. On a high-density
    // screen (dpr > 1) the image holds px * dpr device pixels and carries the
    // ratio, so it still covers px logical pixels, drawn at full resolution.
    const QImage& image(int px, qreal dpr = 1.0) const;
    // The disabled look at px: every inked pixel of the picture (drawn on
    // white) becomes the dark colour, with a light copy one pixel up and
    // left. The image is px + 1 wide and tall; its (1, 1) lies on the
    // picture's (0, 0). Cached per size.
    const QImage& disabledImage(int px, quint32 lightBgr, quint32 darkBgr, qreal dpr = 1.0) const;

    // A mouse pointer made from an icon picture; the hot spot comes from a
    // cursor file or an SVG's data-hotspot attribute, in 32-pixel units.
    QCursor cursor() const;

    bool operator==(const ButtonPicture& other) const { return d == other.d; }

private:
    struct Cached {
        int px = 0;
        qreal dpr = 1.0;
        quint32 light = 0;
        quint32 dark = 0;
        QImage image;
    };
    struct Data {
        Kind kind = Kind::None;
        QString source;
        QByteArray svg; // set for SVG icons
        QImage image;   // other pictures
        QSize size;
        QPoint hotSpot;
        mutable Cached normal[5];
        mutable Cached disabled[5];
        mutable Cached scratchNormal; // sizes off the 16 ... 48 steps
        mutable Cached scratchDisabled;
        mutable std::optional<QCursor> pointer; // made once, shared by every copy
    };

    static ButtonPicture decodeSource(const QString& source);
    QImage render(int px, qreal dpr = 1.0) const;

    std::shared_ptr<const Data> d;
};
