/*
 * Loads button pictures from files, resource paths or base64 data URLs, and renders them with
 * caches at the sizes buttons ask for. The loaded state sits in a Data block held through a
 * shared_ptr to const. Its render caches and cursor are mutable, so every copy of a picture shares
 * one set of renderings. fromSource also keeps a process-wide table of inline and resource
 * pictures. image and disabledImage fill fixed slots for 16 to 48 in steps of 8, plus one scratch
 * slot for any other size.
 */
#include "controls/ButtonPicture.h"

#include "controls/ColorShift.h"

#include <QBuffer>
#include <QCursor>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

const QString kPngPrefix = QStringLiteral("data:image/png;base64,");
const QString kSvgPrefix = QStringLiteral("data:image/svg+xml;base64,");

// A .cur file keeps the hot spot of its first image in the directory entry.
QPoint cursorHotSpot(const QByteArray& bytes)
{
    // In the .cur header, bytes 2 and 3 hold the type, which is 2 for a cursor. The first
    // directory entry starts at offset 6 and keeps the hot spot's x and y as little-endian 16-bit
    // values at offsets 10 and 12. 22 bytes cover the header and that one entry; anything shorter
    // gives (0, 0).
    if (bytes.size() < 22 || bytes.at(2) != 2)
        return QPoint();
    const auto u16 = [&bytes](int at) {
        return int(quint8(bytes.at(at))) | (int(quint8(bytes.at(at + 1))) << 8);
    };
    return QPoint(u16(10), u16(12));
}

QPoint svgHotSpot(const QByteArray& svg)
{
    // Matches an attribute such as data-hotspot="4 2" or "4,2". Only the first match counts, and
    // no match gives (0, 0).
    static const QRegularExpression re(QStringLiteral("data-hotspot=\"(\\d+)[ ,]+(\\d+)\""));
    const auto match = re.match(QString::fromUtf8(svg));
    if (!match.hasMatch())
        return QPoint();
    return QPoint(match.captured(1).toInt(), match.captured(2).toInt());
}

// Device pixels for a logical extent.
int devicePixels(int logical, qreal dpr)
{
    // The 0.001 keeps floating error just above a whole number from rounding up. For example, 10 *
    // 1.1 evaluates to 11.000000000000002, which still gives 11.
    return int(std::ceil(logical * dpr - 0.001));
}

int slotOf(int px)
{
    // The slots are for 16, 24, 32, 40 and 48: 16 gives 0 and 48 gives 6 - 2 = 4. Any other size
    // gives -1 and uses the scratch slot.
    if (px < 16 || px > 48 || px % 8 != 0)
        return -1;
    return px / 8 - 2;
}

} // namespace

ButtonPicture ButtonPicture::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ButtonPicture();
    const QByteArray bytes = file.readAll();
    const QString lower = path.toLower();

    auto data = std::make_shared<Data>();
    data->source = path;
    // The kind is chosen by the file name's extension, not the content. An SVG keeps its bytes so
    // it can be drawn sharply at any size.
    if (lower.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(bytes);
        if (!renderer.isValid())
            return ButtonPicture();
        data->kind = Kind::Icon;
        data->svg = bytes;
        data->size = renderer.defaultSize();
        data->hotSpot = svgHotSpot(bytes);
    } else {
        QImage image = QImage::fromData(bytes);
        if (image.isNull())
            return ButtonPicture();
        const bool icon =
            lower.endsWith(QLatin1String(".ico")) || lower.endsWith(QLatin1String(".cur"));
        // .ico and .cur files are drawn with their own alpha. Any other image format is a bitmap,
        // which is keyed on its top-left colour when drawn.
        data->kind = icon ? Kind::Icon : Kind::Bitmap;
        data->image = image.convertToFormat(QImage::Format_ARGB32);
        data->size = image.size();
        if (lower.endsWith(QLatin1String(".cur")))
            data->hotSpot = cursorHotSpot(bytes);
    }
    ButtonPicture picture;
    picture.d = std::move(data);
    return picture;
}

ButtonPicture ButtonPicture::fromImage(const QImage& image, Kind kind)
{
    if (image.isNull() || kind == Kind::None)
        return ButtonPicture();
    auto data = std::make_shared<Data>();
    data->kind = kind;
    data->image = image.convertToFormat(QImage::Format_ARGB32);
    data->size = image.size();
    ButtonPicture picture;
    picture.d = std::move(data);
    return picture;
}

ButtonPicture ButtonPicture::fromSource(const QString& source)
{
    if (source.isEmpty())
        return ButtonPicture();
    // An inline picture is all in its text, and a resource is built into the
    // program: neither can change, so every button naming the same one shares
    // it, and its renderings, instead of parsing and drawing it again (the
    // window's 25 buttons all name one pointer picture).
    const bool fixed = source.startsWith(kSvgPrefix) || source.startsWith(kPngPrefix) ||
                       source.startsWith(QLatin1String(":/"));
    // This function-local static is filled on first use and never emptied. A cached picture's
    // Data, with its renderings, lives for the rest of the process, and equal sources give
    // pictures that compare equal.
    static QHash<QString, ButtonPicture> shared;
    if (fixed) {
        const auto it = shared.constFind(source);
        if (it != shared.constEnd())
            return it.value();
    }
    ButtonPicture picture = decodeSource(source);
    // Failed decodes are not stored, so a bad source is decoded again each time it is asked for.
    if (fixed && !picture.isNull())
        shared.insert(source, picture);
    return picture;
}

ButtonPicture ButtonPicture::decodeSource(const QString& source)
{
    if (source.startsWith(kSvgPrefix)) {
        // Base64 text is pure ASCII, so toLatin1 carries it over unchanged.
        const QByteArray svg = QByteArray::fromBase64(source.mid(kSvgPrefix.size()).toLatin1());
        QSvgRenderer renderer(svg);
        if (!renderer.isValid())
            return ButtonPicture();
        auto data = std::make_shared<Data>();
        data->kind = Kind::Icon;
        data->svg = svg;
        data->size = renderer.defaultSize();
        data->hotSpot = svgHotSpot(svg);
        ButtonPicture picture;
        picture.d = std::move(data);
        return picture;
    }
    if (source.startsWith(kPngPrefix)) {
        const QByteArray png = QByteArray::fromBase64(source.mid(kPngPrefix.size()).toLatin1());
        return fromImage(QImage::fromData(png, "PNG"));
    }
    // Anything that is not a data URL is treated as a file or resource path, and fromFile chooses
    // SVG, icon or bitmap by its extension.
    return fromFile(source);
}

QString ButtonPicture::source() const
{
    if (!d)
        return QString();
    // A picture loaded from a path round-trips as that path. One built from SVG or image data
    // becomes a data URL that fromSource decodes back; image data is written out as PNG.
    if (!d->source.isEmpty())
        return d->source;
    if (!d->svg.isEmpty())
        return kSvgPrefix + QString::fromLatin1(d->svg.toBase64());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    d->image.save(&buffer, "PNG");
    return kPngPrefix + QString::fromLatin1(png.toBase64());
}

QImage ButtonPicture::render(int px, qreal dpr) const
{
    // The canvas is a full px square in device pixels whatever the picture's shape. At px 24 and
    // dpr 1.5 it is 36 by 36 device pixels, which is 24 logical pixels.
    const int side = devicePixels(px, dpr);
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(dpr);
    // A null picture, px <= 0 or an empty measured size gives that transparent canvas, never a
    // null image.
    if (!d || px <= 0 || d->size.isEmpty())
        return out;
    // Fit the square with the aspect ratio kept (the smaller scale factor).
    const double scale = std::min(double(px) / d->size.width(), double(px) / d->size.height());
    // For example, a 32 by 16 picture at px 24 scales by min(0.75, 1.5) = 0.75 to 24 by 12, and
    // the centring puts it at (0, 6).
    const QSizeF fitted(d->size.width() * scale, d->size.height() * scale);
    const QRectF target(QPointF((px - fitted.width()) / 2.0, (px - fitted.height()) / 2.0), fitted);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!d->svg.isEmpty()) {
        // The SVG is parsed again on every render; the slot caches in image are what keep this off
        // the paint path.
        QSvgRenderer renderer(d->svg);
        renderer.render(&p, target);
    } else if (d->kind == Kind::Bitmap && !d->image.hasAlphaChannel()) {
        p.drawImage(target, d->image);
    } else if (d->kind == Kind::Bitmap) {
        // An opaque bitmap takes its top-left pixel's colour as transparent.
        QImage keyed = d->image;
        const QRgb key = keyed.pixel(0, 0);
        // The key is applied only when every pixel is fully opaque. A bitmap that already carries
        // transparency is drawn unchanged.
        bool opaque = true;
        for (int y = 0; y < keyed.height() && opaque; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(keyed.constScanLine(y));
            for (int x = 0; x < keyed.width(); ++x) {
                if (qAlpha(line[x]) != 255) {
                    opaque = false;
                    break;
                }
            }
        }
        if (opaque) {
            for (int y = 0; y < keyed.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
                for (int x = 0; x < keyed.width(); ++x) {
                    if (line[x] == key)
                        line[x] = 0;
                }
            }
        }
        p.drawImage(target, keyed);
    } else {
        p.drawImage(target, d->image);
    }
    return out;
}

const QImage& ButtonPicture::image(int px, qreal dpr) const
{
    static const QImage empty;
    if (!d)
        return empty;
    const int slot = slotOf(px);
    // A slot remembers only one px and dpr. Asking one size at two ratios in turn renders again
    // each time, and every off-step size shares the single scratch slot.
    Cached& cache = slot >= 0 ? d->normal[slot] : d->scratchNormal;
    if (cache.px != px || cache.dpr != dpr || cache.image.isNull()) {
        cache.px = px;
        cache.dpr = dpr;
        cache.image = render(px, dpr);
    }
    return cache.image;
}

const QImage& ButtonPicture::disabledImage(int px, quint32 lightBgr, quint32 darkBgr,
                                           qreal dpr) const
{
    static const QImage empty;
    if (!d || px <= 0)
        return empty;
    const int slot = slotOf(px);
    // The disabled cache is also keyed on both colours, so a change of either colour redraws it.
    Cached& cache = slot >= 0 ? d->disabled[slot] : d->scratchDisabled;
    if (cache.px == px && cache.dpr == dpr && cache.light == lightBgr && cache.dark == darkBgr &&
        !cache.image.isNull())
        return cache.image;

    // The work bitmap: the picture on white, one pixel larger. A pixel that
    // is not (nearly) white is ink; where it is white the surface stays.
    // Worked in device pixels; the copies lie one logical pixel apart.
    const int side = devicePixels(px + 1, dpr);
    const int step = std::max(1, int(std::lround(dpr)));
    QImage work(side, side, QImage::Format_RGB32);
    work.fill(Qt::white);
    work.setDevicePixelRatio(dpr);
    {
        QPainter p(&work);
        // The cached normal rendering is drawn at the origin. The extra row and column stay white,
        // so they never count as ink.
        p.drawImage(0, 0, image(px, dpr));
    }
    const QRgb light = ColorShift::toQColor(lightBgr).rgba();
    const QRgb dark = ColorShift::toQColor(darkBgr).rgba();
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const auto ink = [&work](int x, int y) {
        const QRgb c = work.pixel(x, y);
        // A pixel counts as ink when any channel is below 248. Near-white edge pixels and
        // transparent areas, which show the white underneath, are dropped.
        return qRed(c) < 248 || qGreen(c) < 248 || qBlue(c) < 248;
    };
    // Light copy at (-1, -1) first, the dark copy at the place itself over it.
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // The light copy goes at the ink's own position and the dark copy one step right and
            // down over it. The caller draws this image one pixel up and left so that both copies
            // line up with the picture.
            if (ink(x, y))
                out.setPixel(x, y, light);
        }
    }
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Dark pixels whose target would fall outside the image are skipped.
            if (ink(x, y) && x + step < side && y + step < side)
                out.setPixel(x + step, y + step, dark);
        }
    }
    out.setDevicePixelRatio(dpr);
    cache.px = px;
    cache.dpr = dpr;
    cache.light = lightBgr;
    cache.dark = darkBgr;
    cache.image = out;
    return cache.image;
}

QCursor ButtonPicture::cursor() const
{
    // Only icons give a pointer; bitmaps and null pictures give the default QCursor.
    if (!d || d->kind != Kind::Icon)
        return QCursor();
    if (!d->pointer) {
        const QPoint hot = d->hotSpot;
        // Built from the 32-pixel rendering at dpr 1, with the hot spot clamped into 0..31.
        // Because emplace acts on the mutable optional inside the shared Data, the cursor is made
        // once for every copy.
        d->pointer.emplace(QPixmap::fromImage(image(32)), qBound(0, hot.x(), 31),
                           qBound(0, hot.y(), 31));
    }
    return *d->pointer;
}
