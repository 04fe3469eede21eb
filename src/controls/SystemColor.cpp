#include "controls/SystemColor.h"

#include "controls/ColorShift.h"

namespace SystemColor {

QPalette::ColorRole role(int index, QPalette::ColorGroup* group)
{
    *group = QPalette::Active;
    switch (index) {
    case 2:  // active caption
    case 13: // highlight
        return QPalette::Highlight;
    case 3: // inactive caption
        *group = QPalette::Inactive;
        return QPalette::Highlight;
    case 5: // window
        return QPalette::Base;
    case 6:  // window frame
    case 21: // dark shadow
        return QPalette::Shadow;
    case 7: // menu text
    case 8: // window text
        return QPalette::WindowText;
    case 9:  // caption text
    case 14: // highlighted text
        return QPalette::HighlightedText;
    case 19: // inactive caption text
        *group = QPalette::Inactive;
        return QPalette::HighlightedText;
    case 10: // active border
    case 11: // inactive border
    case 15: // button face
        return QPalette::Button;
    case 16: // button shadow
        return QPalette::Dark;
    case 17: // grey text
        *group = QPalette::Disabled;
        return QPalette::Text;
    case 18: // button text
        return QPalette::ButtonText;
    case 20: // button highlight
        return QPalette::Light;
    case 22: // 3-D light
        return QPalette::Midlight;
    case 23: // tip text
        return QPalette::ToolTipText;
    case 24: // tip background
        return QPalette::ToolTipBase;
    case 26: // hot-tracked item
        return QPalette::Link;
    default: // scroll bar, desktop, menu, workspace and the rest
        return QPalette::Window;
    }
}

quint32 translate(quint32 colour, const QPalette& palette)
{
    if (!isSystem(colour))
        return colour;
    QPalette::ColorGroup group = QPalette::Active;
    const QPalette::ColorRole r = role(int(colour & 0xFF), &group);
    return ColorShift::fromQColor(palette.color(group, r));
}

} // namespace SystemColor
