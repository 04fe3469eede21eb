/*
 * Declares the program's own button widget on top of QAbstractButton. Each stored property has a
 * getter and setter pair, registered with Q_PROPERTY under the control's names, and most are
 * backed by m_ fields. The fields grouped as kept for drawing hold derived colours, the button
 * font, the access key and the renderer and look objects used to paint. The overridden Qt event
 * handlers feed the input-state flags and raise the control's events as signals. A control is
 * prepared either by initNew() for a new placement or by load() from a PropertyBag, and save()
 * writes the same keys back.
 */
#pragma once

#include "controls/ButtonLook.h"
#include "controls/ButtonPicture.h"
#include "controls/ButtonRenderer.h"
#include "controls/SystemColor.h"

#include <QAbstractButton>
#include <QPointer>

// Forward declarations are enough here because the class uses these types only through pointers or
// references.
class PropertyBag;
class QMimeData;
class QShortcut;
class QTimer;

// The program's own owner-drawn command button: a push button, a two-state
// check button or an option button exclusive within its container. It keeps
// its own properties (stored under the keys of load() and save()), paints
// itself through an off-screen image and raises its own events as signals.
// QAbstractButton::clicked() is emitted exactly when Click is raised.
class XPButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int ButtonStyle READ buttonStyle WRITE setButtonStyle)
    Q_PROPERTY(int Mode READ mode WRITE setMode)
    Q_PROPERTY(bool Value READ value WRITE setValue)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(int CaptionAlign READ captionAlign WRITE setCaptionAlign)
    Q_PROPERTY(int CaptionStyle READ captionStyle WRITE setCaptionStyle)
    Q_PROPERTY(int ButtonShape READ buttonShape WRITE setButtonShape)
    Q_PROPERTY(ButtonPicture Picture READ picture WRITE setPicture)
    Q_PROPERTY(int PictureAlign READ pictureAlign WRITE setPictureAlign)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabledState)
    Q_PROPERTY(bool ShowFocusRect READ showFocusRect WRITE setShowFocusRect)
    Q_PROPERTY(int PictureSize READ pictureSize WRITE setPictureSize)
    Q_PROPERTY(int MousePointer READ mousePointer WRITE setMousePointer)
    Q_PROPERTY(ButtonPicture MouseIcon READ mouseIcon WRITE setMouseIcon)
    Q_PROPERTY(QFont Font READ font WRITE setButtonFont)
    Q_PROPERTY(int FontStyle READ fontStyle WRITE setFontStyle)
    Q_PROPERTY(uint ForeColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(uint BackColor READ backColor WRITE setBackColor)
    Q_PROPERTY(uint GradientColor READ gradientColor WRITE setGradientColor)
    Q_PROPERTY(int GradientMode READ gradientMode WRITE setGradientMode)
    Q_PROPERTY(bool ResetDefaultColors READ resetDefaultColors WRITE setResetDefaultColors)
    Q_PROPERTY(int HoverColorLocks READ hoverColorLocks WRITE setHoverColorLocks)
    Q_PROPERTY(uint HoverForeColor READ hoverForeColor WRITE setHoverForeColor)
    Q_PROPERTY(uint HoverBackColor READ hoverBackColor WRITE setHoverBackColor)
    Q_PROPERTY(quintptr hDC READ hDC)
    Q_PROPERTY(quintptr hWnd READ hWnd)

public:
    static constexpr int kHoverTimerId = 237;
    static constexpr int kHoverPeriodMs = 50;
    static constexpr int kCustomPointer = 99;

    // A parent passed here owns the button under Qt's object tree and deletes it with itself.
    explicit XPButton(QWidget* parent = nullptr);
    ~XPButton() override;

    // A control placed new on a form: caption = object name, default colours.
    void initNew();
    // A stored control; the form's values are read in their fixed order.
    void load(const PropertyBag& bag);
    // save() is const, so writing the bag never changes the control's own state.
    void save(PropertyBag& bag) const;

    int buttonStyle() const { return m_style; }
    void setButtonStyle(int style);
    int mode() const { return m_mode; }
    void setMode(int mode);
    bool value() const { return m_value; }
    void setValue(bool value);
    // The caption has no field of its own: it is QAbstractButton::text(), so both setText paths
    // end in the same stored text.
    QString caption() const { return text(); }
    void setCaption(const QString& caption);
    // Sets the caption (hides QAbstractButton::setText, which the control
    // also follows when called through a base pointer).
    void setText(const QString& caption) { setCaption(caption); }
    int captionAlign() const { return m_captionAlign; }
    void setCaptionAlign(int align);
    int captionStyle() const { return m_captionStyle; }
    void setCaptionStyle(int style);
    int buttonShape() const { return m_shape; }
    void setButtonShape(int shape);
    ButtonPicture picture() const { return m_picture; }
    void setPicture(const ButtonPicture& picture);
    int pictureAlign() const { return m_pictureAlign; }
    void setPictureAlign(int align);
    // The Enabled property reads QWidget::isEnabled() but writes through setEnabledState(), so a
    // property write reaches the control's setter rather than QWidget::setEnabled().
    void setEnabledState(bool enabled);
    bool showFocusRect() const { return m_showFocusRect; }
    void setShowFocusRect(bool show);
    // pictureSize() is computed out of line, unlike picturePixels(), which returns the stored
    // pixel size m_picturePx (16 for a fresh control).
    int pictureSize() const;
    void setPictureSize(int size);
    int picturePixels() const { return m_picturePx; }
    int mousePointer() const { return m_mousePointer; }
    void setMousePointer(int pointer);
    ButtonPicture mouseIcon() const { return m_mouseIcon; }
    void setMouseIcon(const ButtonPicture& icon);
    // The Font property likewise reads QWidget::font() and writes through setButtonFont();
    // m_buttonFont is kept apart for drawing.
    void setButtonFont(const QFont& font);
    int fontStyle() const;
    void setFontStyle(int style);
    // Colour properties are plain quint32 values whose defaults are SystemColor constants, which
    // is why they are registered as uint properties.
    quint32 foreColor() const { return m_foreColor; }
    void setForeColor(quint32 colour);
    quint32 backColor() const { return m_backColor; }
    void setBackColor(quint32 colour);
    quint32 gradientColor() const { return m_gradientColor; }
    void setGradientColor(quint32 colour);
    int gradientMode() const { return m_gradientMode; }
    void setGradientMode(int mode);
    // ResetDefaultColors always reads back false; only writing it through setResetDefaultColors()
    // has an effect.
    bool resetDefaultColors() const { return false; }
    void setResetDefaultColors(bool reset);
    int hoverColorLocks() const { return m_hoverLocks; }
    void setHoverColorLocks(int locks);
    quint32 hoverForeColor() const { return m_hoverForeColor; }
    void setHoverForeColor(quint32 colour);
    quint32 hoverBackColor() const { return m_hoverBackColor; }
    void setHoverBackColor(quint32 colour);
    // hDC and hWnd are read-only properties: they have no WRITE accessor and return their handles
    // widened to quintptr.
    quintptr hDC() const;
    quintptr hWnd() const;

    // These Q_INVOKABLE wrappers make Refresh and DelayDrawing callable by name through the
    // meta-object and simply forward to refresh() and delayDrawing().
    Q_INVOKABLE void Refresh() { refresh(); }
    Q_INVOKABLE void DelayDrawing(bool bDelay) { delayDrawing(bDelay); }
    void refresh();
    void delayDrawing(bool delay);

    // The form's default (Enter) and cancel (Esc) button.
    void setDefault(bool isDefault);
    bool isDefault() const { return m_isDefault; }
    void setCancel(bool isCancel);
    bool isCancel() const { return m_isCancel; }

    // The access key taken from the caption (empty: none).
    QString accessKey() const { return m_accessKey; }
    // The container whose option group the button joins, as decimal text.
    QString tag() const { return m_tag; }

    // Input state, for the owner and for tests.
    bool isPressed() const { return m_pressed; }
    bool isHot() const { return m_hot; }
    bool isHeld() const { return m_held; }
    bool isTracking() const { return m_tracking; }
    bool showsDefaultLook() const { return m_defaultLook; }
    // True only while a press is active and the pointer is over the button, so a press dragged off
    // the button shows the normal look until the pointer returns.
    bool showsPressedLook() const { return m_pressed && m_hot; }
    // Derived colours (0x00BBGGRR) of the current style.
    quint32 faceColor() const { return m_face; }
    quint32 shadeColor() const { return m_shade; }
    quint32 hoverFaceColor() const { return m_hoverFace; }
    quint32 lightColor() const { return m_light; }
    quint32 parentBackColor() const { return m_parentBack; }
    // The off-screen image after a redraw now (made first when missing), in
    // device pixels with the screen's ratio.
    QImage renderImage();
    // Taken straight from m_renderer, so it reports the caption area of the renderer's current
    // layout.
    QRect captionRect() const { return m_renderer.captionRect(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public Q_SLOTS:
    // The container reports a changed ambient value ("DisplayAsDefault",
    // "BackColor"); other names are ignored.
    void ambientChanged(const QString& name);

Q_SIGNALS:
    // Mouse signals pass the button and shift state as qint16 and the position as float, matching
    // the types of the control's event signatures.
    void MouseDown(qint16 button, qint16 shift, float x, float y);
    void MouseUp(qint16 button, qint16 shift, float x, float y);
    void MouseMove(qint16 button, qint16 shift, float x, float y);
    // Key signals take non-const references, so a receiver on a direct connection can rewrite the
    // key code, character or shift state it is handed.
    void KeyDown(qint16& keyCode, qint16& shift);
    void KeyPress(qint16& keyAscii);
    void KeyUp(qint16& keyCode, qint16& shift);
    void MouseOnButton(bool onButton);
    void Click();
    void DoubleClick(qint16 button);
    // The drag-and-drop signals pass effects, cursor choice and data format by reference for the
    // same reason, so receivers can answer through them.
    void OLECompleteDrag(qint32& effect);
    void OLEDragDrop(const QMimeData* data, qint32& effect, qint16 button, qint16 shift, float x,
                     float y);
    void OLEDragOver(const QMimeData* data, qint32& effect, qint16 button, qint16 shift, float x,
                     float y, qint16 state);
    void OLEGiveFeedback(qint32& effect, bool& defaultCursors);
    void OLESetData(QMimeData* data, qint16& dataFormat);
    void OLEStartDrag(QMimeData* data, qint32& allowedEffects);
    // A stored property changed; key is its storage key.
    void propertyChanged(const QString& key);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    // QAbstractButton::click() and animateClick() come through here.
    void nextCheckState() override;

private:
    void announce(const char* key);
    void captureContainer();
    quint32 containerBackColor() const;
    QFont containerFont() const;
    void refreshDerivedColors();
    void refreshButtonFont();
    void applyAccessKey(const QString& caption);
    void syncCaption();
    void fillLook();
    void rebuildOutline();
    void relayout();
    void redraw();
    void resizeHandling();
    void applyPointer();
    bool displayAsDefault() const;
    void updateDefaultLook();

    void leftMouseDown(QPointF pos, qint16 shift);
    void hoverTick();
    bool hostClick();
    bool raiseClick();
    void accessKeyPress(int keyAscii);
    void moveInGroup(int key);
    // closeSignals() and reopenSignals() form a pair that goes with the m_signalsClosed flag.
    void closeSignals();
    void reopenSignals();

    // Properties.
    int m_style = 0;
    int m_mode = 0;
    bool m_value = false;
    int m_captionAlign = 2;
    int m_captionStyle = 0;
    int m_shape = 0;
    ButtonPicture m_picture;
    int m_pictureAlign = 0;
    bool m_showFocusRect = true;
    int m_picturePx = 16;
    int m_mousePointer = 0;
    ButtonPicture m_mouseIcon;
    quint32 m_foreColor = SystemColor::ButtonText;
    quint32 m_backColor = SystemColor::ButtonFace;
    quint32 m_gradientColor = SystemColor::ButtonFace;
    int m_gradientMode = 0;
    int m_hoverLocks = 0;
    quint32 m_hoverForeColor = SystemColor::ButtonText;
    quint32 m_hoverBackColor = SystemColor::ButtonFace;

    // Kept for drawing.
    quint32 m_parentBack = 0;
    quint32 m_face = 0;
    quint32 m_shade = 0;
    quint32 m_hoverFace = 0;
    quint32 m_light = 0;
    QFont m_buttonFont;
    bool m_delay = false;
    QString m_accessKey;
    QString m_laidOutCaption;
    ButtonRenderer m_renderer;
    ButtonLook m_look;

    // Input state.
    bool m_pressed = false;
    bool m_hot = false;
    bool m_held = false;
    bool m_tracking = false;
    bool m_defaultLook = false;
    // Stored as qint16, the same type as the button argument of the mouse and DoubleClick signals.
    qint16 m_lastButton = 0;
    bool m_afterDoubleClick = false;
    bool m_inBaseClick = false;
    bool m_signalsClosed = false;
    // Owned through Qt parenting or created later; it starts null.
    QTimer* m_hoverTimer = nullptr;

    // QPointer turns null by itself when the container widget is destroyed, so this reference
    // never dangles.
    QPointer<QWidget> m_container;
    QString m_tag;
    bool m_isDefault = false;
    bool m_isCancel = false;
    // One shortcut each for Enter, keypad Enter and Esc, all null until the default or cancel role
    // needs them.
    QShortcut* m_enterShortcut = nullptr;
    QShortcut* m_enterPadShortcut = nullptr;
    QShortcut* m_escapeShortcut = nullptr;
};
