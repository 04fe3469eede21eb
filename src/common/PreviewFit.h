#pragma once

#include <QRect>
#include <QSize>

// How a picture of a given size is placed in the preview box.
namespace PreviewFit {

// A landscape picture wider than the box takes the box's width, a portrait
// one taller than the box the box's height, both keeping their proportions.
// A square one is capped on each side on its own, so in a box that is not
// square it fills the box and is distorted. Anything else keeps its size.
QSize fit(const QSize& natural, const QSize& box);

// The rectangle of the given size centred in the box.
QRect centred(const QSize& size, const QRect& box);

} // namespace PreviewFit
