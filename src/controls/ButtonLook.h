#pragma once

#include "controls/ButtonPicture.h"

#include <QFont>
#include <QSize>
#include <QString>

// Everything one redraw of the button reads: its properties with the colours
// already translated, the derived colours and the input state. Filling it
// copies only shared handles, so a redraw allocates nothing for it.
struct ButtonLook {
    QSize size;
    int style = 0;
    int shape = 0;
    int mode = 0;
    bool value = false;
    bool enabled = true;

    // Input state: pressed (a left press or Space in progress), hot (pointer
    // over the button), held, tracking (the hover timer runs), default look.
    bool pressed = false;
    bool hot = false;
    bool held = false;
    bool tracking = false;
    bool defaultLook = false;
    bool showFocusRect = true;
    bool hasFocus = false;

    int gradientMode = 0;
    quint32 gradientColor = 0; // translated
    // Derived colours (0x00BBGGRR).
    quint32 face = 0;
    quint32 shade = 0;
    quint32 hoverFace = 0;
    quint32 light = 0;
    quint32 parentBack = 0;
    quint32 foreColor = 0;      // translated
    quint32 hoverForeColor = 0; // translated

    int captionAlign = 2;
    int captionStyle = 0;
    int pictureAlign = 0;
    int picturePx = 16;
    QString caption;
    QFont font; // the button font, sized in pixels
    ButtonPicture picture;

    // The screen's size in pixels; thin controls get 2-pixel gradient bands.
    QSize screen;

    bool pressedLook() const { return pressed && hot; }
    bool hasPicture() const
    {
        return !picture.isNull() && picture.size().width() + picture.size().height() >= 1;
    }
};
