#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// Reads a picture for a box (the preview box, a thumbnail) at the size it is shown, never at its
// full size first, turned as the file's orientation tag says.
class PreviewImage {
public:
    // The shown size of a picture of size natural in a box.
    using FitRule = QSize (*)(const QSize& natural, const QSize& box);

    // A null image when the file cannot be read as a picture.
    static PreviewImage load(const QString& path, const QRect& box, qreal devicePixelRatio = 1.0);
    // The same, placed by another rule than the preview box's.
    static PreviewImage load(const QString& path, const QRect& box, qreal devicePixelRatio,
                             FitRule fit);

    // Tried as a picture: the last four characters of the path, in lower case,
    // are ".gif", ".jpg", ".bmp", ".tif" or ".png".
    static bool isPictureName(const QString& path);

    bool isNull() const { return m_image.isNull(); }
    const QImage& image() const { return m_image; }
    // The picture's own size, turned upright.
    QSize natural() const { return m_natural; }
    // Where it is shown inside the box.
    QRect rect() const { return m_rect; }

private:
    QImage m_image;
    QSize m_natural;
    QRect m_rect;
};
