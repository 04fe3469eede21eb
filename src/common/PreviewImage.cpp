/*
 * Reads a picture sized for a box. It reads the stored size first, swaps it when the orientation
 * tag turns by 90 degrees, and fits the shown size with the given rule. It then asks the decoder
 * for just the device pixels needed. A failure at any step returns an empty result.
 */
#include "common/PreviewImage.h"

#include "common/CommonLog.h"
#include "common/PreviewFit.h"

#include <QImageReader>

bool PreviewImage::isPictureName(const QString& path)
{
    // Only the last four characters are checked, so ".jpeg" or ".tiff" is not a picture name.
    const QString ext = path.right(4).toLower();
    return ext == QLatin1String(".gif") || ext == QLatin1String(".jpg") ||
           ext == QLatin1String(".bmp") || ext == QLatin1String(".tif") ||
           ext == QLatin1String(".png");
}

PreviewImage PreviewImage::load(const QString& path, const QRect& box, qreal devicePixelRatio)
{
    return load(path, box, devicePixelRatio, &PreviewFit::fit);
}

PreviewImage PreviewImage::load(const QString& path, const QRect& box, qreal devicePixelRatio,
                                FitRule fit)
{
    PreviewImage result;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        // Not a picture this program can read, or damaged before its size.
        qCDebug(lcCommon) << "no picture size:" << path << reader.errorString();
        return result;
    }
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize natural = turned ? stored.transposed() : stored;
    const QSize shown = fit(natural, box.size());

    // The decoder scales before it turns the picture.
    const QSize pixels = (QSizeF(shown) * devicePixelRatio).toSize();
    if (pixels != natural)
        reader.setScaledSize(turned ? pixels.transposed() : pixels);
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcCommon) << "picture not read:" << path << reader.errorString();
        return result;
    }
    // If the decoder returned another size, the image is scaled here, so its pixels always match
    // the size asked for.
    if (image.size() != pixels)
        image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(devicePixelRatio);
    result.m_image = std::move(image);
    result.m_natural = natural;
    result.m_rect = PreviewFit::centred(shown, box);
    return result;
}
