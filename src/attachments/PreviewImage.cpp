/*
 * Loads a picture to fit a preview box, asking the decoder for the final size so that a large file
 * is never decoded whole.
 */
#include "attachments/PreviewImage.h"

#include "attachments/AttachmentsLog.h"
#include "attachments/PreviewFit.h"

#include <QImageReader>

PreviewImage PreviewImage::load(const QString& path, const QRect& box, qreal devicePixelRatio)
{
    PreviewImage result;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        // Not a picture this program can read, or damaged before its size.
        qCDebug(lcAttachments) << "no picture size:" << path << reader.errorString();
        return result;
    }
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // A 90-degree orientation tag swaps the sides: a stored 4000x3000 file becomes 3000x4000
    // upright.
    const QSize natural = turned ? stored.transposed() : stored;
    const QSize shown = PreviewFit::fit(natural, box.size());

    // The decoder scales before it turns the picture.
    const QSize pixels = (QSizeF(shown) * devicePixelRatio).toSize();
    // The scaled size is given in the stored orientation; for a turned picture, an upright target
    // of 155x206 is requested as 206x155.
    if (pixels != natural)
        reader.setScaledSize(turned ? pixels.transposed() : pixels);
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcAttachments) << "picture not read:" << path << reader.errorString();
        return result;
    }
    // A read that comes back at any other size is rescaled to exactly the pixels wanted.
    if (image.size() != pixels)
        image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // With the ratio set, the image draws at its shown logical size rather than at its pixel size.
    image.setDevicePixelRatio(devicePixelRatio);
    result.m_image = std::move(image);
    result.m_natural = natural;
    result.m_rect = PreviewFit::centred(shown, box);
    return result;
}
