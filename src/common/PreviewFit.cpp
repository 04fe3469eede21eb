/*
 * Works out the shown size of a picture from its orientation and the box, and centres a size
 * inside a rectangle.
 */
#include "common/PreviewFit.h"

#include <QtMath>

namespace PreviewFit {

QSize fit(const QSize& natural, const QSize& box)
{
    const int w = natural.width();
    const int h = natural.height();
    const int pw = box.width();
    const int ph = box.height();
    if (w <= 0 || h <= 0)
        return natural;
    if (w > h) {
        if (w > pw)
            return {pw, qMax(1, qRound(double(pw) / w * h))};
    } else if (h > w) {
        if (h > ph)
            return {qMax(1, qRound(double(ph) / h * w)), ph};
    } else {
        return {w > pw ? pw : w, h > ph ? ph : h};
    }
    return natural;
}

QRect centred(const QSize& size, const QRect& box)
{
    // A size larger than the box gives negative offsets, so it overhangs the box evenly on both
    // sides.
    return QRect(box.left() + (box.width() - size.width()) / 2,
                 box.top() + (box.height() - size.height()) / 2, size.width(), size.height());
}

} // namespace PreviewFit
