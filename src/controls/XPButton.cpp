/*
 * Implements a self-drawn button. Each paint fills a ButtonLook snapshot of the fields (fillLook),
 * has m_renderer draw it onto a surface, and copies that surface to the widget; the renderer's
 * outline becomes the widget mask. Property setters change a field, rebuild the outline, layout or
 * colours as needed, call redraw and announce the property name, while m_delay holds redraws back
 * during batches such as load. Mouse, key, shortcut and base-class clicks all end in hostClick. It
 * applies the mode (0 command, 1 flips Value, 2 option in the container's OptionGroups) before
 * raiseClick emits Click and clicked.
 */
#include "controls/XPButton.h"

#include "controls/ColorShift.h"
#include "controls/ControlHost.h"
#include "controls/OptionGroups.h"
#include "controls/PropertyBag.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <cmath>

using ColorShift::shift;
using ColorShift::shiftB;

namespace {

// White in the 0x00BBGGRR form the colour fields use; it is the base from which m_light is
// shifted.
constexpr quint32 kWhite = 0xFFFFFF;

// Only the left button maps to 1, and hostClick clicks only on 1, so side buttons (0) and right or
// middle releases never click.
qint16 buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// Several held buttons combine, e.g. left plus middle gives 5.
qint16 buttonMask(Qt::MouseButtons buttons)
{
    qint16 mask = 0;
    if (buttons & Qt::LeftButton)
        mask |= 1;
    if (buttons & Qt::RightButton)
        mask |= 2;
    if (buttons & Qt::MiddleButton)
        mask |= 4;
    return mask;
}

// Modifiers combine the same way, e.g. Shift+Alt gives 5.
qint16 shiftCode(Qt::KeyboardModifiers modifiers)
{
    qint16 code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= 1;
    if (modifiers & Qt::ControlModifier)
        code |= 2;
    if (modifiers & Qt::AltModifier)
        code |= 4;
    return code;
}

// The key codes the control reports: letters and digits as their upper-case
// character, the rest as the usual virtual-key numbers.
qint16 keyCode(const QKeyEvent* e)
{
    const int key = e->key();
    // Qt's key values for A–Z and 0–9 equal their upper-case ASCII codes, so they pass through
    // unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return qint16(key);
    // F1 becomes 112 and F12 becomes 123.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return qint16(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Menu:
        return 93;
    default:
        // Other printable ASCII keys keep their value, e.g. Qt::Key_Comma gives 44. Anything else
        // becomes 0, and 0 suppresses KeyDown and KeyUp.
        return key > 0 && key < 0x7F ? qint16(key) : qint16(0);
    }
}

// 37–40 are Left, Up, Right and Down as mapped by keyCode.
bool isArrow(qint16 code)
{
    return code >= 37 && code <= 40;
}

qint32 dropEffect(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return 1;
    case Qt::MoveAction:
        return 2;
    case Qt::LinkAction:
        return 4;
    default:
        return 0;
    }
}

// Move wins over copy when both bits are set, e.g. 3 gives MoveAction. An effect of 0 gives
// IgnoreAction, and the drag handlers then reject the event.
Qt::DropAction dropAction(qint32 effect)
{
    if (effect & 2)
        return Qt::MoveAction;
    if (effect & 1)
        return Qt::CopyAction;
    if (effect & 4)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

bool inRange(int v, int low, int high)
{
    return v >= low && v <= high;
}

} // namespace

XPButton::XPButton(QWidget* parent) : QAbstractButton(parent)
{
    setMouseTracking(true); // entry is noticed by the first move inside
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent copies the whole rendered surface each time, so Qt is told not to clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Polls the cursor while hovering, so the end of a hover is noticed even without a leave
    // event.
    m_hoverTimer = new QTimer(this);
    m_hoverTimer->setInterval(kHoverPeriodMs);
    connect(m_hoverTimer, &QTimer::timeout, this, &XPButton::hoverTick);
    // Takes the parent given here as container. Later reparenting is not followed until initNew or
    // load capture it again.
    captureContainer();
    refreshButtonFont();
    refreshDerivedColors();
}

XPButton::~XPButton()
{
    // The option group holds the button weakly and drops it by itself.
    m_hoverTimer->stop();
}

// --- host services -----------------------------------------------------------

void XPButton::announce(const char* key)
{
    // Opens a block left by closeSignals first, so the property notification is never swallowed.
    reopenSignals();
    Q_EMIT propertyChanged(QString::fromLatin1(key));
}

void XPButton::captureContainer()
{
    m_container = parentWidget();
    // The tag is the container's address in decimal, or empty without a container.
    m_tag = m_container ? QString::number(quintptr(m_container.data())) : QString();
    m_parentBack = containerBackColor();
}

quint32 XPButton::containerBackColor() const
{
    // Falls back to the current parent if the captured container is gone, and to the button's own
    // Window colour without any parent.
    const QWidget* container = m_container ? m_container.data() : parentWidget();
    const QPalette pal = container ? container->palette() : palette();
    const QPalette::ColorRole role = container ? container->backgroundRole() : QPalette::Window;
    return ColorShift::fromQColor(pal.color(QPalette::Active, role));
}

QFont XPButton::containerFont() const
{
    const QWidget* container = m_container ? m_container.data() : parentWidget();
    return container ? container->font() : QApplication::font(this);
}

quintptr XPButton::hDC() const
{
    // The renderer surface's address stands for a device context. It can change when
    // prepareSurface replaces the surface.
    return quintptr(&m_renderer.surface());
}

quintptr XPButton::hWnd() const
{
    // The widget itself stands for the window; asking for a native id would
    // turn the button into a native child window.
    return quintptr(this);
}

void XPButton::refreshDerivedColors()
{
    // System colours are resolved against the current palette first, so the style shifts work on
    // real RGB values. This is also why palette changes rerun this method.
    const QPalette& pal = palette();
    m_face = m_shade = SystemColor::translate(m_backColor, pal);
    m_hoverFace = SystemColor::translate(m_hoverBackColor, pal);
    switch (m_style) {
    case 2:
        m_face = shiftB(m_face, 48);
        m_hoverFace = shiftB(m_hoverFace, 48);
        // Style 2 derives its shade from the already shifted face, not from the back colour.
        m_shade = shiftB(m_face, -32);
        m_light = shiftB(kWhite, -32);
        break;
    case 3:
        // Style 3's shade and light come from fixed grey and ignore the back colour.
        m_shade = shift(0x808080, 12);
        m_light = shift(m_shade, 31);
        break;
    case 7:
        m_face = shift(m_face, 31);
        m_shade = shift(0x808080, -16);
        m_hoverFace = shift(m_hoverFace, 31);
        m_light = shiftB(0x808080, 16);
        break;
    default:
        // Styles other than 2, 3 and 7 use the face unshifted and only set the light.
        m_light = shift(kWhite, -32);
        break;
    }
}

void XPButton::refreshButtonFont()
{
    // Point sizes become pixel heights at 20 twips a point, 15 twips a pixel.
    m_buttonFont = font();
    // Example: 12 pt gives 16 px and 9 pt gives 12 px. A font sized in pixels reports no point
    // size and is kept as it is.
    const double points = font().pointSizeF();
    if (points > 0)
        m_buttonFont.setPixelSize(std::max(1, int(std::lround(points * 20.0 / 15.0))));
}

void XPButton::applyAccessKey(const QString& caption)
{
    // The character after the last single '&' ("&&" is a literal ampersand).
    qsizetype marker = -1;
    // Example: "Save &&As &File" skips the doubled pair, leaves the marker on the '&' before F,
    // and gives the shortcut Alt+F. A trailing '&' empties the key and clears the shortcut.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        marker = i;
    }
    if (marker >= 0)
        m_accessKey = marker + 1 < caption.size() ? caption.mid(marker + 1, 1) : QString();
    const QString key = m_accessKey.toUpper();
    // For letters and digits the upper-case character's code equals its Qt::Key value, so "&ok"
    // yields Alt+O.
    setShortcut(key.isEmpty()
                    ? QKeySequence()
                    : QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key.at(0).unicode()))));
}

void XPButton::syncCaption()
{
    // QAbstractButton::setText through a base pointer changes the text
    // without passing here; the caption is taken up at the next chance.
    if (text() == m_laidOutCaption)
        return;
    m_laidOutCaption = text();
    applyAccessKey(m_laidOutCaption);
    relayout();
}

void XPButton::fillLook()
{
    // m_look is a member reused between calls; every field is overwritten except screen, which
    // keeps its last value while the widget has no screen.
    ButtonLook& look = m_look;
    const QPalette& pal = palette();
    look.size = size();
    look.style = m_style;
    look.shape = m_shape;
    look.mode = m_mode;
    look.value = m_value;
    look.enabled = isEnabled();
    look.pressed = m_pressed;
    look.hot = m_hot;
    look.held = m_held;
    look.tracking = m_tracking;
    look.defaultLook = m_defaultLook;
    look.showFocusRect = m_showFocusRect;
    look.hasFocus = hasFocus();
    look.gradientMode = m_gradientMode;
    // Colours are translated here on every call, so system colours follow the palette in force at
    // paint time.
    look.gradientColor = SystemColor::translate(m_gradientColor, pal);
    look.face = m_face;
    look.shade = m_shade;
    look.hoverFace = m_hoverFace;
    look.light = m_light;
    look.parentBack = m_parentBack;
    look.foreColor = SystemColor::translate(m_foreColor, pal);
    look.hoverForeColor = SystemColor::translate(m_hoverForeColor, pal);
    look.captionAlign = m_captionAlign;
    look.captionStyle = m_captionStyle;
    look.pictureAlign = m_pictureAlign;
    look.picturePx = m_picturePx;
    look.caption = text();
    look.font = m_buttonFont;
    look.picture = m_picture;
    if (const QScreen* s = screen())
        look.screen = s->size();
}

void XPButton::rebuildOutline()
{
    fillLook();
    m_renderer.rebuildOutline(m_look);
    // Only shape 0 with styles other than 1, 2 and 7 goes unmasked, and style 3 only while
    // disabled. Every other case clips the widget to the renderer's outline, which is why enabling
    // or disabling a style-3 command button rebuilds it.
    if (m_shape == 0 && m_style != 1 && m_style != 2 && m_style != 7 &&
        !(m_style == 3 && isEnabled()))
        clearMask();
    else
        setMask(m_renderer.outline());
}

void XPButton::relayout()
{
    fillLook();
    m_renderer.layout(m_look);
}

void XPButton::redraw()
{
    // Returns while a batch holds drawing back or before resizeHandling or paintEvent has created
    // a surface.
    if (m_delay || !m_renderer.hasSurface())
        return;
    // Lays out a caption changed behind setCaption's back before the paint is queued.
    syncCaption();
    // paintEvent renders the surface anew each time; drawing it here as well
    // drew every button twice (and the buttons of a window being built, which
    // nobody sees yet, once for nothing).
    update();
}

void XPButton::resizeHandling()
{
    // Returns during a batch; the batch's end (delayDrawing, load or paintEvent) redoes this work.
    if (m_delay)
        return;
    rebuildOutline();
    // Order matters: the mask comes from the outline, and the surface must match the size and
    // pixel ratio before layout and rendering use it.
    m_renderer.prepareSurface(size(), devicePixelRatio());
    // Marks the caption as laid out, so the syncCaption inside redraw does not lay it out a second
    // time.
    m_laidOutCaption = text();
    relayout();
    redraw();
}

void XPButton::refresh()
{
    redraw();
}

void XPButton::delayDrawing(bool delay)
{
    m_delay = delay;
    // Ending a batch draws once, whatever the batch changed.
    if (!delay)
        redraw();
}

QImage XPButton::renderImage()
{
    // Clears the delay so resizeHandling below is not skipped, then restores it, so an image can
    // be taken in the middle of a batch.
    const bool delayed = m_delay;
    m_delay = false;
    if (!m_renderer.fits(size(), devicePixelRatio()))
        resizeHandling();
    syncCaption();
    fillLook();
    m_renderer.render(m_look);
    m_delay = delayed;
    // A copy, so later renders do not change the returned image.
    return m_renderer.surface().copy();
}

// --- creation and storage ----------------------------------------------------

void XPButton::initNew()
{
    captureContainer();
    // A new button is captioned with its object name, which also sets its access key.
    QAbstractButton::setText(objectName());
    applyAccessKey(objectName());
    m_captionAlign = 2;
    m_showFocusRect = true;
    m_hoverForeColor = SystemColor::ButtonText;
    m_hoverBackColor = SystemColor::ButtonFace;
    m_parentBack = containerBackColor();
    m_backColor = SystemColor::ButtonFace;
    refreshButtonFont();
    refreshDerivedColors();
    announce("Caption");
    announce("CapAlign");
    announce("Focus");
    announce("cFHover");
    announce("cBHover");
    // Lays out and paints once with all the new values.
    resizeHandling();
}

void XPButton::load(const PropertyBag& bag)
{
    captureContainer();
    // Holds back redraws from the setters called below; the single resizeHandling at the end
    // draws.
    m_delay = true;

    // A damaged store must not leave an unusable control: a value outside
    // its range reads as the default.
    const auto ranged = [&bag](const char* key, int def, int low, int high) {
        const qint64 v = bag.readInt(QLatin1String(key), def);
        // Example: a stored BackStyle of 9 reads as 0. A text "3" reads as 3, since readInt parses
        // text.
        return v >= low && v <= high ? int(v) : def;
    };
    const QString caption = bag.readString(QStringLiteral("Caption"), QString());
    m_captionAlign = ranged("CapAlign", 2, 0, 2);
    m_style = ranged("BackStyle", 0, 0, 7);
    m_shape = ranged("Shape", 0, 0, 6);
    m_gradientMode = ranged("Gradient", 0, 0, 4);
    m_gradientColor = bag.readColor(QStringLiteral("cGradient"), SystemColor::ButtonFace);
    m_foreColor = bag.readColor(QStringLiteral("cFore"), SystemColor::ButtonText);
    // Without a stored font the button keeps following its container's.
    const QString fontText = bag.readString(QStringLiteral("Font"));
    QFont storedFont = containerFont();
    if (!fontText.isEmpty() && storedFont.fromString(fontText))
        setFont(storedFont);
    m_showFocusRect = bag.readBool(QStringLiteral("Focus"), true);
    m_mode = ranged("Mode", 0, 0, 2);
    m_value = bag.readBool(QStringLiteral("Value"), false);
    m_picture = ButtonPicture::fromSource(bag.readString(QStringLiteral("Image")));
    m_picturePx = ranged("ImgSize", 16, 1, 256);
    m_pictureAlign = ranged("ImgAlign", 0, 0, 5);
    m_hoverForeColor = bag.readColor(QStringLiteral("cFHover"), SystemColor::ButtonText);
    setEnabled(bag.readBool(QStringLiteral("Enabled"), true));
    // Without a stored back colour the button takes its container's. The hover back default is
    // then read from it, so these two lines must stay in this order.
    m_backColor = bag.readColor(QStringLiteral("cBack"), containerBackColor());
    m_hoverBackColor = bag.readColor(QStringLiteral("cBHover"), m_backColor);
    m_hoverLocks = int(bag.readInt(QStringLiteral("LockHover"), 0));
    m_captionStyle = ranged("CapStyle", 0, 0, 2);
    // The icon is set before the pointer code: setMouseIcon switches to the custom pointer, and
    // the stored mPointer read next then decides. A non-icon picture shows a design-time box and
    // leaves the icon unset.
    setMouseIcon(ButtonPicture::fromSource(bag.readString(QStringLiteral("mIcon"))));
    setMousePointer(int(bag.readInt(QStringLiteral("mPointer"), 0)));

    refreshButtonFont();
    refreshDerivedColors();
    // Applied after fonts and colours, so the layout it triggers uses the final values.
    setCaption(caption);
    // m_mode is assigned directly above, so setMode's join never runs here. A loaded Value of True
    // clears the members that joined before.
    if (m_mode == 2)
        OptionGroups::toggle(this, m_container, OptionGroups::Join);
    m_delay = false;
    resizeHandling();
}

void XPButton::save(PropertyBag& bag) const
{
    bag.write(QStringLiteral("Caption"), text(), QString());
    bag.write(QStringLiteral("CapAlign"), m_captionAlign, 2);
    bag.write(QStringLiteral("BackStyle"), m_style, 0);
    bag.write(QStringLiteral("Shape"), m_shape, 0);
    // Left out while the font equals the container's, so a reload keeps following the container.
    bag.write(QStringLiteral("Font"), font().toString(), containerFont().toString());
    bag.write(QStringLiteral("cFore"), m_foreColor, SystemColor::ButtonText);
    bag.write(QStringLiteral("cFHover"), m_hoverForeColor, SystemColor::ButtonText);
    // Written as cBhover; the bag ignores case, so load's read of cBHover finds it.
    bag.write(QStringLiteral("cBhover"), m_hoverBackColor, m_backColor);
    bag.write(QStringLiteral("Focus"), m_showFocusRect, true);
    bag.write(QStringLiteral("LockHover"), m_hoverLocks, 0);
    bag.write(QStringLiteral("cGradient"), m_gradientColor, SystemColor::ButtonFace);
    bag.write(QStringLiteral("Gradient"), m_gradientMode, 0);
    bag.write(QStringLiteral("CapStyle"), m_captionStyle, 0);
    // Mode, Value and cBack are always written. For cBack the read default depends on the
    // container, so omitting it could change the colour on reload.
    bag.write(QStringLiteral("Mode"), m_mode);
    bag.write(QStringLiteral("Value"), m_value);
    bag.write(QStringLiteral("ImgAlign"), m_pictureAlign, 0);
    bag.write(QStringLiteral("Image"), m_picture.source(), QString());
    bag.write(QStringLiteral("ImgSize"), m_picturePx, 16);
    bag.write(QStringLiteral("Enabled"), isEnabled(), true);
    bag.write(QStringLiteral("cBack"), m_backColor);
    bag.write(QStringLiteral("mPointer"), m_mousePointer, 0);
    bag.write(QStringLiteral("mIcon"), m_mouseIcon.source(), QString());
}

// --- properties --------------------------------------------------------------

void XPButton::setButtonStyle(int style)
{
    if (!inRange(style, 0, 7))
        return;
    m_style = style;
    // Outline and layout run before the colours are refreshed. The new colours still reach the
    // screen because paintEvent fills the look again.
    rebuildOutline();
    relayout();
    refreshDerivedColors();
    redraw();
    announce("BackStyle");
}

void XPButton::setMode(int mode)
{
    if (!inRange(mode, 0, 2))
        return;
    // Group membership follows the change of mode. Switching into mode 0 clears Value, which
    // setValue refuses to set true in that mode.
    const int old = m_mode;
    if (old == 2 && mode != 2)
        OptionGroups::toggle(this, m_container, OptionGroups::Leave);
    else if (mode == 2 && old != 2)
        OptionGroups::toggle(this, m_container, OptionGroups::Join);
    if (mode == 0 && old != 0)
        setValue(false);
    m_mode = mode;
    redraw();
    announce("Mode");
}

void XPButton::setValue(bool value)
{
    reopenSignals();
    // Refused in command mode; the box shows only while designing.
    if (value && m_mode == 0) {
        ControlHost::designMessage(
            QStringLiteral("This property is not applicable for command button modes."));
        return;
    }
    m_value = value;
    // A selected option clears every other member of its container's group; each cleared member
    // redraws and announces Value itself.
    if (value && m_mode == 2)
        OptionGroups::toggle(this, m_container, OptionGroups::ClearOthers);
    redraw();
    announce("Value");
}

void XPButton::setCaption(const QString& caption)
{
    QAbstractButton::setText(caption);
    // Recorded as laid out, so syncCaption will not redo the work.
    m_laidOutCaption = caption;
    applyAccessKey(caption);
    relayout();
    redraw();
    announce("Caption");
}

void XPButton::setCaptionAlign(int align)
{
    if (!inRange(align, 0, 2))
        return;
    // Refused while the picture sits above or below the caption (picture align 4 or 5) and has a
    // size. For example, with a 16×16 picture at align 4, asking for align 0 keeps 2.
    const bool stacked = m_pictureAlign == 4 || m_pictureAlign == 5;
    if (align != 2 && stacked && !m_picture.isNull() &&
        m_picture.size().width() + m_picture.size().height() >= 1) {
        ControlHost::designMessage(
            QStringLiteral("When button images are aligned top/bottom center, \r\n"
                           "button captions can only be center aligned"));
        return;
    }
    m_captionAlign = align;
    relayout();
    redraw();
    announce("CapAlign");
}

void XPButton::setCaptionStyle(int style)
{
    if (!inRange(style, 0, 2))
        return;
    m_captionStyle = style;
    announce("CapStyle");
    // Captionless buttons have nothing to lay out for a caption style.
    if (!text().isEmpty()) {
        relayout();
        redraw();
    }
}

void XPButton::setButtonShape(int shape)
{
    if (!inRange(shape, 0, 6))
        return;
    // Shape 3 forces a centred caption before the shape is set.
    if (shape == 3 && m_captionAlign != 2)
        setCaptionAlign(2);
    m_shape = shape;
    // Ends any batch, so the outline and mask are rebuilt at once for the new shape.
    m_delay = false;
    resizeHandling();
    announce("Shape");
}

void XPButton::setPicture(const ButtonPicture& picture)
{
    m_picture = picture;
    // A zero size falls back to the 16 px default.
    if (m_picturePx == 0)
        m_picturePx = 16;
    relayout();
    redraw();
    announce("Image");
}

void XPButton::setPictureAlign(int align)
{
    if (!inRange(align, 0, 5))
        return;
    m_pictureAlign = align;
    // Stacked pictures force a centred caption, and the alignment is stored first so that
    // setCaptionAlign sees the stacked state.
    if (align == 4 || align == 5)
        setCaptionAlign(2);
    relayout();
    redraw();
    announce("ImgAlign");
}

void XPButton::setEnabledState(bool enabled)
{
    if (enabled == isEnabled())
        return;
    setEnabled(enabled); // the side effects follow in changeEvent
}

void XPButton::setShowFocusRect(bool show)
{
    m_showFocusRect = show;
    // While the default look is shown, turning the focus rectangle on or off drops that look at
    // run time. At design time the look stays and a box explains it.
    if (m_defaultLook) {
        if (ControlHost::userMode()) {
            m_defaultLook = false;
            redraw();
        } else {
            ControlHost::designMessage(
                QStringLiteral("The focus rectangle may appear on default buttons ONLY while in "
                               "design mode, \r\nbut will not appear when the form is running."));
        }
    } else {
        redraw();
    }
    announce("Focus");
}

int XPButton::pictureSize() const
{
    // Inverse of setPictureSize: 16 px gives 0 and 48 px gives 4. Stored sizes off the 8-pixel
    // steps round down, e.g. 20 px gives 0.
    const int px = m_picturePx == 0 ? 16 : m_picturePx;
    return px / 8 - 2;
}

void XPButton::setPictureSize(int size)
{
    if (!inRange(size, 0, 4))
        return;
    // 0 gives 16 px, 2 gives 32 px and 4 gives 48 px.
    m_picturePx = (size + 2) * 8;
    relayout();
    redraw();
    announce("ImgSize");
}

void XPButton::applyPointer()
{
    // Indexed by pointer code 0–15. setMousePointer admits only those codes or kCustomPointer, and
    // codes 0 and kCustomPointer are handled before indexing.
    static const Qt::CursorShape shapes[] = {
        Qt::ArrowCursor,     Qt::ArrowCursor,   Qt::CrossCursor,     Qt::IBeamCursor,
        Qt::ArrowCursor,     Qt::SizeAllCursor, Qt::SizeBDiagCursor, Qt::SizeVerCursor,
        Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::UpArrowCursor,   Qt::WaitCursor,
        Qt::ForbiddenCursor, Qt::BusyCursor,    Qt::WhatsThisCursor, Qt::SizeAllCursor,
    };
    if (m_mousePointer == 0) {
        unsetCursor();
    } else if (m_mousePointer == kCustomPointer) {
        // The custom pointer without an icon falls back to the inherited cursor.
        if (m_mouseIcon.isNull())
            unsetCursor();
        else
            setCursor(m_mouseIcon.cursor());
    } else {
        setCursor(shapes[m_mousePointer]);
    }
}

void XPButton::setMousePointer(int pointer)
{
    if (!inRange(pointer, 0, 15) && pointer != kCustomPointer)
        return; // not a pointer code of this host
    m_mousePointer = pointer;
    applyPointer();
    announce("mPointer");
}

void XPButton::setMouseIcon(const ButtonPicture& icon)
{
    if (icon.isNull()) {
        m_mouseIcon = ButtonPicture();
        applyPointer();
        return;
    }
    if (icon.kind() != ButtonPicture::Kind::Icon) {
        ControlHost::designMessage(QStringLiteral("Select .ico Or .cur Files Only"));
        return;
    }
    m_mouseIcon = icon;
    setMousePointer(kCustomPointer);
    announce("mIcon");
}

void XPButton::setButtonFont(const QFont& font)
{
    setFont(font);
    refreshButtonFont();
    relayout();
    redraw();
    announce("Font");
}

int XPButton::fontStyle() const
{
    const QFont& f = font();
    // Bold is 2, italic 4 and underline 8; bold and underline give 10.
    return 2 * int(f.bold()) + 4 * int(f.italic()) + 8 * int(f.underline());
}

void XPButton::setFontStyle(int style)
{
    QFont f = font();
    // Bit 1 is ignored, and each call sets all three attributes.
    f.setBold((style & 2) != 0);
    f.setItalic((style & 4) != 0);
    f.setUnderline((style & 8) != 0);
    setFont(f);
    refreshButtonFont();
    relayout();
    announce("Font");
    redraw();
}

void XPButton::setForeColor(quint32 colour)
{
    if (colour == m_foreColor)
        return;
    // The fore colour is stored first, so setHoverForeColor sees the two colours equal and sets no
    // lock.
    m_foreColor = colour;
    if (m_hoverLocks == 0 || m_hoverLocks == 1)
        setHoverForeColor(colour);
    // Ends any batch, so this colour is drawn at once.
    m_delay = false;
    redraw();
    announce("cFore");
}

void XPButton::setBackColor(quint32 colour)
{
    m_backColor = colour;
    if (m_hoverLocks == 0 || m_hoverLocks == 2)
        setHoverBackColor(m_gradientMode != 0 ? m_gradientColor : colour);
    refreshDerivedColors();
    redraw();
    announce("cBack");
}

void XPButton::setGradientColor(quint32 colour)
{
    if ((m_hoverLocks == 0 || m_hoverLocks == 2) && m_gradientMode != 0)
        m_hoverBackColor = colour;
    m_gradientColor = colour;
    refreshDerivedColors();
    if (m_gradientMode != 0)
        redraw();
    announce("cGradient");
}

void XPButton::setGradientMode(int mode)
{
    if (!inRange(mode, 0, 4))
        return;
    m_gradientMode = mode;
    if (m_hoverLocks == 0 || m_hoverLocks == 2) {
        // Gradient mode 0 returns the hover back colour to the back colour.
        m_hoverBackColor = mode == 0 ? m_backColor : m_gradientColor;
        refreshDerivedColors();
    }
    redraw();
    announce("Gradient");
}

void XPButton::setResetDefaultColors(bool reset)
{
    // Acts only at design time and only for true.
    if (!reset || ControlHost::userMode())
        return;
    // Batches the setters below; setHoverColorLocks(0) then makes both hover colours follow their
    // normal ones again.
    m_delay = true;
    setBackColor(SystemColor::ButtonFace);
    setForeColor(SystemColor::ButtonText);
    setGradientColor(SystemColor::ButtonFace);
    setGradientMode(0);
    setHoverColorLocks(0);
    m_delay = true; // setForeColor clears it
    refreshDerivedColors();
    // Draws once for the whole reset.
    delayDrawing(false);
    announce("cGradient");
    announce("cBack");
}

void XPButton::setHoverColorLocks(int locks)
{
    // locks works as two flags: 1 marks the hover back colour as set by hand and 2 the hover fore
    // colour, with 3 for both. A hover colour whose flag is clear is reset here and follows its
    // normal colour afterwards.
    m_hoverLocks = locks;
    if (locks == 0 || locks == 2) {
        m_hoverBackColor = m_gradientMode != 0 ? m_gradientColor : m_backColor;
        announce("cBHover");
    }
    if (locks == 0 || locks == 1) {
        m_hoverForeColor = m_foreColor;
        announce("cFHover");
    }
    refreshDerivedColors();
    announce("LockHover");
}

void XPButton::setHoverForeColor(quint32 colour)
{
    if (colour == m_hoverForeColor)
        return;
    m_hoverForeColor = colour;
    announce("cFHover");
    // A hover fore colour that differs from the fore colour adds flag 2.
    if (colour != m_foreColor) {
        if (m_hoverLocks == 0)
            m_hoverLocks = 2;
        else if (m_hoverLocks == 1)
            m_hoverLocks = 3;
    }
}

void XPButton::setHoverBackColor(quint32 colour)
{
    if (colour == m_hoverBackColor)
        return;
    m_hoverBackColor = colour;
    // A hover back colour that differs from the back colour adds flag 1.
    if (colour != m_backColor) {
        if (m_hoverLocks == 0)
            m_hoverLocks = 1;
        else if (m_hoverLocks == 2)
            m_hoverLocks = 3;
    }
    // Recomputes m_hoverFace from the new colour.
    refreshDerivedColors();
    announce("cBHover");
}

// --- default button and ambient values ---------------------------------------

bool XPButton::displayAsDefault() const
{
    // The focused button shows itself as the default; the form's default
    // button does so while no other command button has the focus.
    if (hasFocus())
        return true;
    if (!m_isDefault)
        return false;
    // A focused widget that is not an XPButton, e.g. a line edit, leaves the default button's look
    // in place.
    const QWidget* focus = QApplication::focusWidget();
    return !(focus && focus != this && focus->window() == window() &&
             qobject_cast<const XPButton*>(focus));
}

void XPButton::updateDefaultLook()
{
    const bool look = m_showFocusRect && displayAsDefault();
    // Skips the work when nothing changes, since every focus change in the application calls this
    // for each default button.
    if (look == m_defaultLook)
        return;
    ambientChanged(QStringLiteral("DisplayAsDefault"));
}

void XPButton::ambientChanged(const QString& name)
{
    if (name.compare(QLatin1String("DisplayAsDefault"), Qt::CaseInsensitive) == 0) {
        m_defaultLook = m_showFocusRect && displayAsDefault();
        redraw();
    } else if (name.compare(QLatin1String("BackColor"), Qt::CaseInsensitive) == 0) {
        m_parentBack = containerBackColor();
        // The container colour is redrawn at once only for shapes 4 and above or style 5; other
        // buttons take it up at their next paint.
        if (m_shape >= 4 || m_style == 5)
            redraw();
    }
}

void XPButton::setDefault(bool isDefault)
{
    if (isDefault == m_isDefault)
        return;
    m_isDefault = isDefault;
    if (isDefault) {
        // Return and keypad Enter anywhere in the window act as a press with key 13, which
        // accessKeyPress passes on only for command buttons. The shortcuts are children of the
        // button and are deleted with it.
        m_enterShortcut = new QShortcut(QKeySequence(Qt::Key_Return), this);
        m_enterPadShortcut = new QShortcut(QKeySequence(Qt::Key_Enter), this);
        for (QShortcut* s : {m_enterShortcut, m_enterPadShortcut}) {
            s->setContext(Qt::WindowShortcut);
            connect(s, &QShortcut::activated, this, [this] { accessKeyPress(13); });
        }
        // Keeps the default look current as the focus moves between buttons.
        connect(qApp, &QApplication::focusChanged, this, &XPButton::updateDefaultLook);
    } else {
        delete m_enterShortcut;
        delete m_enterPadShortcut;
        m_enterShortcut = m_enterPadShortcut = nullptr;
        disconnect(qApp, &QApplication::focusChanged, this, &XPButton::updateDefaultLook);
    }
    updateDefaultLook();
}

void XPButton::setCancel(bool isCancel)
{
    if (isCancel == m_isCancel)
        return;
    m_isCancel = isCancel;
    if (isCancel) {
        m_escapeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        m_escapeShortcut->setContext(Qt::WindowShortcut);
        // Escape anywhere in the window acts as key 27; as with Enter, only command buttons react.
        connect(m_escapeShortcut, &QShortcut::activated, this, [this] { accessKeyPress(27); });
    } else {
        delete m_escapeShortcut;
        m_escapeShortcut = nullptr;
    }
}

// --- events ------------------------------------------------------------------

bool XPButton::event(QEvent* e)
{
    reopenSignals();
    if (e->type() == QEvent::Shortcut) {
        // The access key of the caption.
        syncCaption();
        // Handled here rather than in the base class, so the base click path never runs for the
        // access key.
        if (!isEnabled())
            return true;
        const auto* se = static_cast<QShortcutEvent*>(e);
        // When two buttons share the key, the first press only moves the focus. For an option
        // button, focusInEvent may then select it.
        if (se->isAmbiguous()) {
            setFocus(Qt::ShortcutFocusReason); // two buttons share the key
            return true;
        }
        const QString key = m_accessKey;
        accessKeyPress(key.isEmpty() ? 0 : key.at(0).unicode());
        return true;
    }
    return QAbstractButton::event(e);
}

void XPButton::paintEvent(QPaintEvent*)
{
    // Any paint ends a batch.
    m_delay = false;
    // Rebuilds the surface when the size or the pixel ratio changed, e.g. after moving to another
    // screen.
    if (!m_renderer.fits(size(), devicePixelRatio())) {
        rebuildOutline();
        m_renderer.prepareSurface(size(), devicePixelRatio());
        m_laidOutCaption = text();
        relayout();
    }
    syncCaption();
    fillLook();
    m_renderer.render(m_look);
    QPainter p(this);
    p.drawImage(0, 0, m_renderer.surface());
}

void XPButton::resizeEvent(QResizeEvent*)
{
    resizeHandling();
}

void XPButton::changeEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::EnabledChange:
        if (!isEnabled()) {
            // A disabled button receives no release, so no press may stay open.
            m_pressed = false;
            m_held = false;
        }
        if (m_style == 3 && m_mode == 0) {
            // Its outline trims the corners only while enabled.
            m_delay = true;
            rebuildOutline();
            relayout();
            delayDrawing(false);
        } else {
            redraw();
        }
        announce("Enabled");
        break;
    case QEvent::PaletteChange:
        // System colours follow the palette; the container's colour may too.
        refreshDerivedColors();
        m_parentBack = containerBackColor();
        redraw();
        break;
    case QEvent::FontChange:
        refreshButtonFont();
        relayout();
        redraw();
        break;
    default:
        break;
    }
    QAbstractButton::changeEvent(e);
}

void XPButton::leftMouseDown(QPointF pos, qint16 shift)
{
    m_pressed = true;
    m_held = true;
    m_delay = false;
    redraw();
    Q_EMIT MouseDown(1, shift, float(pos.x()), float(pos.y()));
}

void XPButton::mousePressEvent(QMouseEvent* e)
{
    // The base press handler is not called, so the base class's own click tracking stays idle;
    // clicks come from mouseReleaseEvent.
    const qint16 button = buttonCode(e->button());
    const qint16 shift = shiftCode(e->modifiers());
    m_lastButton = button;
    m_afterDoubleClick = false;
    if (button == 1) {
        // The press grabs the mouse until the release.
        leftMouseDown(e->position(), shift);
        return;
    }
    Q_EMIT MouseDown(button, shift, float(e->position().x()), float(e->position().y()));
}

void XPButton::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    const qint16 buttons = buttonMask(e->buttons());
    const qint16 shift = shiftCode(e->modifiers());
    // The first move inside starts the hover; the bounds test includes the right and bottom edges.
    if (!m_tracking && pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 && pos.y() <= height()) {
        // A slot connected to MouseOnButton may delete the button.
        QPointer<XPButton> guard(this);
        m_hot = true;
        Q_EMIT MouseOnButton(true);
        if (!guard)
            return;
        m_hoverTimer->start();
        m_tracking = true;
        m_delay = false;
        // Returning with only the left button held shows the held look again.
        if (buttons == 1)
            m_held = true;
        redraw();
    }
    Q_EMIT MouseMove(buttons, shift, float(pos.x()), float(pos.y()));
}

void XPButton::mouseReleaseEvent(QMouseEvent* e)
{
    const qint16 button = buttonCode(e->button());
    const qint16 shift = shiftCode(e->modifiers());
    // Any release ends the held look, but only the left one ends the press. Other modes redraw
    // through setValue when hostClick runs.
    m_held = false;
    if (button == 1) {
        m_pressed = false;
        m_delay = false;
        if (m_mode == 0)
            redraw();
    }
    QPointer<XPButton> guard(this);
    Q_EMIT MouseUp(button, shift, float(e->position().x()), float(e->position().y()));
    if (!guard)
        return;
    // Records the released button, so a right or middle release gives no click.
    m_lastButton = button;
    // The click of a press and release over the button; the release that
    // ends a double click brings none.
    const bool afterDouble = m_afterDoubleClick;
    m_afterDoubleClick = false;
    // A release outside the button still reports MouseUp but does not click.
    if (!afterDouble && hitButton(e->position().toPoint()))
        hostClick();
}

void XPButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    QPointer<XPButton> guard(this);
    // Reports the button of the release before it.
    Q_EMIT DoubleClick(m_lastButton);
    if (!guard)
        return;
    // Stops the release that follows from clicking a second time.
    m_afterDoubleClick = true;
    if (m_lastButton == 1) {
        // The second press of the pair may already have arrived as a press.
        if (!m_pressed)
            leftMouseDown(pos, shiftCode(e->modifiers()));
        // The guard covers handlers of MouseDown that delete the button.
        if (guard)
            m_lastButton = -1;
    } else {
        Q_EMIT MouseDown(1, 0, float(pos.x()), float(pos.y()));
    }
}

void XPButton::hoverTick()
{
    if (!m_tracking)
        return;
    // A tick ends the hover when any other widget, child or window lies under the cursor.
    if (QApplication::widgetAt(QCursor::pos()) == this)
        return;
    m_hoverTimer->stop();
    m_hot = false;
    m_tracking = false;
    m_delay = false;
    QPointer<XPButton> guard(this);
    Q_EMIT MouseOnButton(false);
    if (!guard)
        return;
    m_held = false;
    redraw();
}

void XPButton::leaveEvent(QEvent* e)
{
    // Noticed at once instead of at the next tick; the tick's own test decides.
    hoverTick();
    QAbstractButton::leaveEvent(e);
}

bool XPButton::raiseClick()
{
    QPointer<XPButton> guard(this);
    Q_EMIT Click();
    // Inside QAbstractButton::click() the base class emits clicked() itself.
    if (guard && !m_inBaseClick)
        Q_EMIT clicked(false);
    return true;
}

bool XPButton::hostClick()
{
    // Only left clicks (code 1) act.
    if (m_lastButton != 1)
        return false;
    switch (m_mode) {
    case 1:
        setValue(!m_value);
        return raiseClick();
    case 2:
        // Clicking an option that is already selected raises nothing and returns false.
        if (m_value)
            return false;
        setValue(true);
        return raiseClick();
    default:
        return raiseClick();
    }
}

void XPButton::nextCheckState()
{
    reopenSignals();
    // Entered from the base class's click path (hence m_inBaseClick) and treated as a left click.
    m_lastButton = 1;
    m_inBaseClick = true;
    QPointer<XPButton> guard(this);
    const bool raised = hostClick();
    if (!guard)
        return;
    m_inBaseClick = false;
    if (!raised)
        closeSignals(); // no Click, so the base class's clicked() must not go out
}

void XPButton::closeSignals()
{
    // When signals are already blocked elsewhere, it does nothing, so reopenSignals never lifts a
    // block it did not set.
    if (signalsBlocked())
        return;
    blockSignals(true);
    m_signalsClosed = true;
    // Reopened by the next event or call into the button, at the latest
    // when the event loop runs again.
    QMetaObject::invokeMethod(this, &XPButton::reopenSignals, Qt::QueuedConnection);
}

void XPButton::reopenSignals()
{
    if (!m_signalsClosed)
        return;
    m_signalsClosed = false;
    blockSignals(false);
}

void XPButton::accessKeyPress(int keyAscii)
{
    if (!isEnabled())
        return;
    // Enter and Escape act only on command buttons.
    if ((keyAscii == 13 || keyAscii == 27) && m_mode != 0)
        return;
    // Other keys redraw first, unless the default look is shown.
    if (keyAscii != 13 && keyAscii != 27 && !m_defaultLook)
        redraw();
    m_lastButton = 1;
    hostClick();
}

void XPButton::moveInGroup(int key)
{
    // Arrow keys move the focus through the container: within an option
    // group to the neighbouring member, otherwise to the next control.
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
    if (m_mode == 2 && m_container) {
        QList<XPButton*> members = OptionGroups::members(m_container);
        members.removeIf([](const XPButton* b) { return !b || !b->isEnabled(); });
        const qsizetype at = members.indexOf(this);
        if (at >= 0 && members.size() > 1) {
            const qsizetype n = members.size();
            // Wraps around among enabled members: with three members, forward from index 2 goes to
            // 0 and backward from 0 goes to (0+2)%3 = 2. The option is then selected by the
            // arrow's key release.
            members.at((at + (forward ? 1 : n - 1)) % n)->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    focusNextPrevChild(forward);
}

void XPButton::keyPressEvent(QKeyEvent* e)
{
    qint16 code = keyCode(e);
    qint16 shift = shiftCode(e->modifiers());
    QPointer<XPButton> guard(this);
    bool handled = false;
    if (isArrow(code)) {
        // Arrows are consumed, so they give no KeyDown.
        code = 0;
        handled = true;
        moveInGroup(e->key());
    } else if (code == 32) {
        handled = true;
        // Auto-repeated presses are skipped once pressed; the hot look is kept only while the
        // mouse is over the button.
        if (!m_pressed) {
            m_hot = m_held = m_pressed = true;
            redraw();
            if (!m_tracking)
                m_hot = false;
        }
    }
    if (code != 0 && guard)
        Q_EMIT KeyDown(code, shift);
    // KeyPress reports the first character of any text the key produced.
    if (guard && !e->text().isEmpty() && e->text().at(0).unicode() != 0) {
        qint16 ascii = qint16(e->text().at(0).unicode());
        Q_EMIT KeyPress(ascii);
    }
    if (handled)
        e->accept();
    else
        e->ignore(); // the window may still want the key
}

void XPButton::keyReleaseEvent(QKeyEvent* e)
{
    if (e->isAutoRepeat()) {
        e->accept(); // a held key repeats presses; only the real release counts
        return;
    }
    qint16 code = keyCode(e);
    qint16 shift = shiftCode(e->modifiers());
    QPointer<XPButton> guard(this);
    bool handled = false;
    m_held = false;
    if (code == 32 && m_pressed) {
        handled = true;
        m_pressed = false;
        m_lastButton = 1;
        // A command button redraws and clicks, and KeyUp follows the click. The other modes report
        // KeyUp before the click and clear code so it is not sent twice.
        if (m_mode == 0) {
            redraw();
        } else {
            Q_EMIT KeyUp(code, shift);
            code = 0;
        }
        if (!guard)
            return;
        hostClick();
    } else if (isArrow(code)) {
        handled = true;
        code = 0;
        // Releasing an arrow selects the option just focused, unless it is already selected.
        if (m_mode == 2 && !m_value) {
            m_lastButton = 1;
            hostClick();
        }
    } else if (code == 16) {
        // Shift releases are never reported.
        code = 0;
    }
    if (code != 0 && guard)
        Q_EMIT KeyUp(code, shift);
    if (handled)
        e->accept();
    else
        e->ignore();
}

void XPButton::focusInEvent(QFocusEvent* e)
{
    QAbstractButton::focusInEvent(e);
    // Updated before the redraw, so the focused button is drawn with the default look.
    updateDefaultLook();
    redraw();
    if (m_mode == 2 && !m_value && !OptionGroups::toggle(this, m_container, OptionGroups::Query)) {
        // The first option focused in an empty group becomes selected.
        m_lastButton = 1;
        hostClick();
    }
}

void XPButton::focusOutEvent(QFocusEvent* e)
{
    QAbstractButton::focusOutEvent(e);
    updateDefaultLook();
    redraw();
}

void XPButton::dragEnterEvent(QDragEnterEvent* e)
{
    qint32 effect = dropEffect(e->proposedAction());
    // The action is taken from effect as it stands after the signal; 0 refuses the drag. The last
    // argument tells apart enter (0), leave (1) and over (2).
    Q_EMIT OLEDragOver(e->mimeData(), effect, buttonMask(e->buttons()), shiftCode(e->modifiers()),
                       float(e->position().x()), float(e->position().y()), 0);
    e->setDropAction(dropAction(effect));
    e->setAccepted(effect != 0);
}

void XPButton::dragMoveEvent(QDragMoveEvent* e)
{
    qint32 effect = dropEffect(e->proposedAction());
    Q_EMIT OLEDragOver(e->mimeData(), effect, buttonMask(e->buttons()), shiftCode(e->modifiers()),
                       float(e->position().x()), float(e->position().y()), 2);
    e->setDropAction(dropAction(effect));
    e->setAccepted(effect != 0);
}

void XPButton::dragLeaveEvent(QDragLeaveEvent*)
{
    qint32 effect = 0;
    const QPointF pos = mapFromGlobal(QCursor::pos());
    // There is no data and no drop on leave; the position is the cursor's at that moment.
    Q_EMIT OLEDragOver(nullptr, effect, 0, 0, float(pos.x()), float(pos.y()), 1);
}

void XPButton::dropEvent(QDropEvent* e)
{
    qint32 effect = dropEffect(e->proposedAction());
    Q_EMIT OLEDragDrop(e->mimeData(), effect, buttonMask(e->buttons()), shiftCode(e->modifiers()),
                       float(e->position().x()), float(e->position().y()));
    e->setDropAction(dropAction(effect));
    e->setAccepted(effect != 0);
}

QSize XPButton::sizeHint() const
{
    const QFontMetrics fm(m_buttonFont);
    QString shown = text();
    // "||" stands for a line break in the caption.
    shown.replace(QLatin1String("||"), QLatin1String("\n"));
    const QSize textSize =
        shown.isEmpty()
            ? QSize(0, 0)
            : fm.boundingRect(QRect(0, 0, 2000, 2000), Qt::TextShowMnemonic, shown).size();
    const bool pic = !m_picture.isNull();
    int w = textSize.width() + 12;
    int h = textSize.height() + 12;
    // Example: a 40×15 caption with a 16 px picture beside it gives 40+12+16+6 = 74 wide and
    // max(27, 28) = 28 high. A stacked picture instead adds its size plus 6 to the height.
    if (pic && (m_pictureAlign == 4 || m_pictureAlign == 5)) {
        w = std::max(w, m_picturePx + 12);
        h += m_picturePx + 6;
    } else if (pic) {
        w += m_picturePx + (shown.isEmpty() ? 0 : 6);
        h = std::max(h, m_picturePx + 12);
    }
    // Never smaller than 24×23.
    return QSize(std::max(w, 24), std::max(h, 23));
}

QSize XPButton::minimumSizeHint() const
{
    return QSize(12, 12);
}
