#pragma once

#include <QPalette>
#include <QtGlobal>

// Colour values 0x800000nn name system colour nn; they are resolved against
// the widget's palette at the time of drawing.
namespace SystemColor {

constexpr quint32 ButtonFace = 0x8000000F;
constexpr quint32 ButtonText = 0x80000012;

constexpr bool isSystem(quint32 colour)
{
    return (colour & 0x80000000u) != 0;
}

// The palette role standing for system colour index (the value's low byte).
QPalette::ColorRole role(int index, QPalette::ColorGroup* group);

// A system colour becomes its current palette value (0x00BBGGRR); a direct
// colour is returned unchanged.
quint32 translate(quint32 colour, const QPalette& palette);

} // namespace SystemColor
