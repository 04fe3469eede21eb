#pragma once

#include <QPixmap>

class QPainter;

// The window frame: a skin picture drawn by the program, painted in eight
// stretched pieces, then the icon and the caption.
namespace SkinPainter {

// The skin picture (Pmain); PW x PH logical pixels, drawn for the given
// device-pixel ratio.
const QPixmap& skin(qreal dpr = 1.0);
// Paints at the painter's device resolution.
void paint(QPainter& painter, const QSize& window, const QString& caption);

} // namespace SkinPainter
