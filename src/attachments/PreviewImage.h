#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// Reads a picture for the preview box at the size it is shown, never at its
// full size first, turned as the file's orientation tag says.
class PreviewImage {
public:
    // A null image when the file cannot be read as a picture.
    static PreviewImage load(const QString& path, const QRect& box, qreal devicePixelRatio = 1.0);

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
