#pragma once

#include <QWidget>

// The plain backgrounds that move the window when dragged. The pages mark
// them where they make them; the window finds them by the mark.
namespace DragArea {

inline constexpr char Property[] = "xiulanDragArea";

inline void mark(QWidget* widget)
{
    widget->setProperty(Property, true);
}

inline bool isMarked(const QWidget* widget)
{
    return widget->property(Property).toBool();
}

} // namespace DragArea
