/*
 * Checks XPButton's properties through Qt's property system and through its typed setters: which
 * values each one accepts, refuses or forces, and which propertyChanged keys it announces. A
 * ScriptedDialogService installed through ControlHost captures message boxes, so refusals at
 * design time (user mode off) can be matched against their expected text, while the same refusals
 * at run time show no box. The storage tests save a button into a PropertyBag and load it into
 * another one, checking the round trip, which keys are left out at their defaults, how the keys
 * are spelled and the fallback for values out of range. init() and cleanup() clear and uninstall
 * the dialog service and put ControlHost back into user mode around each test.
 */
#include "ScriptedDialogService.h"
#include "controls/ButtonPicture.h"
#include "controls/ControlHost.h"
#include "controls/PropertyBag.h"
#include "controls/SystemColor.h"
#include "controls/XPButton.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Properties, their ranges and side effects, the design-time messages, the
// access keys and the stored form of the button.
class TestXPButtonProperties : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void rangesAndSideEffects_data();
    void rangesAndSideEffects();
    void pictureSizeMapsToPixels();
    void valueOnPushButtonIsRefused();
    void captionAlignRefusedWithStackedPicture();
    void shapeThreeCentresTheCaption();
    void modeBackToPushClearsValue();
    void hoverForeColorFollowsUntilLocked();
    void hoverBackColorLocks();
    void resetDefaultColorsOnlyWhileDesigning();
    void fontStyleBits();
    void mouseIconAcceptsIconsOnly();
    void accessKeys_data();
    void accessKeys();
    void newControlDefaults();

    void storageRoundTrip();
    void storeWithoutHoverBackTakesBackColor();
    void writerSpellsHoverBackItsOwnWay();
    void defaultsAreLeftOut();
    void damagedStoreFallsBackToDefaults();
    void bagKeysIgnoreCase();

private:
    // Returns a 16x16 SVG picture from a file in the temporary directory; the file is written only
    // on the first call, so every picture has the same source.
    ButtonPicture svgPicture() const;
    // Returns an 8x8 red raster picture, which the mouse-icon setter refuses.
    ButtonPicture bitmapPicture() const;

    // Records message boxes and expected messages; cleanup() fails the test if it reports any
    // problems.
    ScriptedDialogService m_dialogs;
    // One temporary directory for the whole test object, so the SVG file is shared by all tests.
    QTemporaryDir m_dir;
};

void TestXPButtonProperties::init()
{
    m_dialogs.clear();
    // Message boxes go to the scripted service instead of real dialogs.
    ControlHost::setDialogService(&m_dialogs);
    // Each test starts in user (run-time) mode; tests that need design mode switch it off
    // themselves.
    ControlHost::setUserMode(true);
}

void TestXPButtonProperties::cleanup()
{
    // The service's own problem text becomes the failure message.
    QVERIFY2(m_dialogs.problems().isEmpty(), qPrintable(m_dialogs.problems()));
    ControlHost::setDialogService(nullptr);
    // Puts user mode back, so a design-mode test cannot affect the next one.
    ControlHost::setUserMode(true);
}

ButtonPicture TestXPButtonProperties::svgPicture() const
{
    const QString path = m_dir.filePath(QStringLiteral("p.svg"));
    QFile f(path);
    if (!f.exists() && f.open(QIODevice::WriteOnly)) {
        f.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                "<rect x=\"2\" y=\"2\" width=\"12\" height=\"12\" fill=\"#000\"/></svg>");
        f.close();
    }
    return ButtonPicture::fromFile(path);
}

ButtonPicture TestXPButtonProperties::bitmapPicture() const
{
    // Raster image with no icon format, used where a non-icon picture is needed.
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    return ButtonPicture::fromImage(img);
}

void TestXPButtonProperties::rangesAndSideEffects_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("announced"); // empty: nothing announced

    // Each row gives a property name, the value written, the value expected back and the
    // propertyChanged key expected.
    const auto row = [](const char* name, const char* prop, QVariant v, QVariant e,
                        const char* key) {
        QTest::newRow(name) << QByteArray(prop) << v << e << QString::fromLatin1(key);
    };
    // Stored keys differ from the property names: ButtonStyle announces BackStyle, CaptionAlign
    // announces CapAlign, and so on; values out of range keep the default 0 and announce nothing.
    row("ButtonStyle 7", "ButtonStyle", 7, 7, "BackStyle");
    row("ButtonStyle 8 ignored", "ButtonStyle", 8, 0, "");
    row("ButtonStyle -1 ignored", "ButtonStyle", -1, 0, "");
    row("Mode 2", "Mode", 2, 2, "Mode");
    row("Mode 3 ignored", "Mode", 3, 0, "");
    row("CaptionAlign 0", "CaptionAlign", 0, 0, "CapAlign");
    // CaptionAlign starts at 2, so an ignored 3 reads back 2, not 0.
    row("CaptionAlign 3 ignored", "CaptionAlign", 3, 2, "");
    row("CaptionStyle 2", "CaptionStyle", 2, 2, "CapStyle");
    row("CaptionStyle 3 ignored", "CaptionStyle", 3, 0, "");
    row("ButtonShape 6", "ButtonShape", 6, 6, "Shape");
    row("ButtonShape 7 ignored", "ButtonShape", 7, 0, "");
    row("PictureAlign 5", "PictureAlign", 5, 5, "ImgAlign");
    row("PictureAlign 6 ignored", "PictureAlign", 6, 0, "");
    row("PictureSize 3", "PictureSize", 3, 3, "ImgSize");
    row("PictureSize 5 ignored", "PictureSize", 5, 0, "");
    row("PictureSize -1 ignored", "PictureSize", -1, 0, "");
    row("GradientMode 4", "GradientMode", 4, 4, "Gradient");
    row("GradientMode 5 ignored", "GradientMode", 5, 0, "");
    // A push button refuses Value True; at run time this happens without a message box.
    row("Value True on a push button", "Value", true, false, "");
    // ResetDefaultColors always reads back False, even right after True is written.
    row("ResetDefaultColors reads False", "ResetDefaultColors", true, false, "");
    row("MousePointer 2", "MousePointer", 2, 2, "mPointer");
    row("MousePointer 50 ignored", "MousePointer", 50, 0, "");
    row("ShowFocusRect False", "ShowFocusRect", false, false, "Focus");
}

void TestXPButtonProperties::rangesAndSideEffects()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    QFETCH(QString, announced);

    XPButton b;
    b.resize(80, 24);
    QSignalSpy changed(&b, &XPButton::propertyChanged);
    // The property must exist and take the write even for a value the setter then ignores; the
    // read back shows the result.
    QVERIFY(b.setProperty(property.constData(), value));
    QCOMPARE(b.property(property.constData()), expected);
    QStringList keys;
    // The first argument of each emission is the key that was announced.
    for (const auto& args : changed)
        keys << args.at(0).toString();
    // An empty expected key means no emission at all; otherwise the key only has to be one of
    // those emitted.
    if (announced.isEmpty())
        QVERIFY2(keys.isEmpty(), qPrintable(keys.join(QLatin1Char(','))));
    else
        QVERIFY2(keys.contains(announced), qPrintable(keys.join(QLatin1Char(','))));
}

void TestXPButtonProperties::pictureSizeMapsToPixels()
{
    XPButton b;
    // A new button draws pictures at 16 pixels; size 3 maps to 40, and the out-of-range sizes 5
    // and -1 leave 40 in place.
    QCOMPARE(b.picturePixels(), 16);
    b.setPictureSize(3);
    QCOMPARE(b.picturePixels(), 40);
    QCOMPARE(b.pictureSize(), 3);
    b.setPictureSize(5);
    b.setPictureSize(-1);
    QCOMPARE(b.picturePixels(), 40);
}

void TestXPButtonProperties::valueOnPushButtonIsRefused()
{
    XPButton b;
    b.setValue(true); // run time: silent
    QVERIFY(!b.value());
    QCOMPARE(m_dialogs.boxes().size(), 0);

    // With user mode off the same refusal must show exactly one box with the scripted text.
    ControlHost::setUserMode(false);
    m_dialogs.expectMessage(
        QStringLiteral("This property is not applicable for command button modes."));
    b.setValue(true);
    QVERIFY(!b.value());
    QCOMPARE(m_dialogs.boxes().size(), 1);
    // The box is informational with a single Ok button.
    QCOMPARE(m_dialogs.boxes().at(0).icon, dlg::Icon::Information);
    QCOMPARE(m_dialogs.boxes().at(0).buttons, dlg::Buttons::Ok);

    // In check mode the value is accepted.
    b.setMode(1);
    b.setValue(true);
    QVERIFY(b.value());
}

void TestXPButtonProperties::captionAlignRefusedWithStackedPicture()
{
    XPButton b;
    b.setPictureAlign(4);
    // With no picture set, a picture alignment of 4 does not restrict caption alignment.
    b.setCaptionAlign(0); // no picture: accepted
    QCOMPARE(b.captionAlign(), 0);

    b.setPicture(svgPicture());
    QVERIFY(!b.picture().isNull());
    b.setPictureAlign(4); // moves the caption to the centre
    QCOMPARE(b.captionAlign(), 2);
    // At run time the refusal is silent: alignment stays 2 and no box appears.
    b.setCaptionAlign(0);
    QCOMPARE(b.captionAlign(), 2);
    QCOMPARE(m_dialogs.boxes().size(), 0);

    ControlHost::setUserMode(false);
    // The expected text must match exactly, including the CR LF line break.
    m_dialogs.expectMessage(QStringLiteral("When button images are aligned top/bottom center, \r\n"
                                           "button captions can only be center aligned"));
    b.setCaptionAlign(1);
    QCOMPARE(b.captionAlign(), 2);
}

void TestXPButtonProperties::shapeThreeCentresTheCaption()
{
    XPButton b;
    b.setCaptionAlign(1);
    // Shape 3 forces the caption to the centre, replacing the earlier alignment 1.
    b.setButtonShape(3);
    QCOMPARE(b.buttonShape(), 3);
    QCOMPARE(b.captionAlign(), 2);
}

void TestXPButtonProperties::modeBackToPushClearsValue()
{
    XPButton b;
    b.setMode(1);
    b.setValue(true);
    // Switching back to push mode clears a value that check mode had set.
    b.setMode(0);
    QVERIFY(!b.value());
}

void TestXPButtonProperties::hoverForeColorFollowsUntilLocked()
{
    XPButton b;
    b.setForeColor(0x0000FF);
    // With no locks set, the hover text colour follows the text colour.
    QCOMPARE(b.hoverForeColor(), quint32(0x0000FF));
    QCOMPARE(b.hoverColorLocks(), 0);

    b.setHoverForeColor(0x00FF00);
    // Setting the hover text colour sets the locks to 2 and stops the following; in the next test
    // the hover face gives 1.
    QCOMPARE(b.hoverColorLocks(), 2);
    b.setForeColor(0xFF0000);
    QCOMPARE(b.foreColor(), quint32(0xFF0000));
    QCOMPARE(b.hoverForeColor(), quint32(0x00FF00));

    b.setHoverColorLocks(0); // following again: takes the text colour
    QCOMPARE(b.hoverForeColor(), quint32(0xFF0000));
}

void TestXPButtonProperties::hoverBackColorLocks()
{
    XPButton b;
    b.setBackColor(0x102030);
    QCOMPARE(b.hoverBackColor(), quint32(0x102030));
    b.setHoverBackColor(0x405060);
    QCOMPARE(b.hoverColorLocks(), 1);
    b.setBackColor(0x111111);
    // Once locked by setHoverBackColor, the hover face ignores later face changes.
    QCOMPARE(b.hoverBackColor(), quint32(0x405060));

    XPButton g;
    g.setGradientColor(0x00AA00);
    // In gradient mode 1 the hover face takes the gradient colour, and mode 0 gives ButtonFace
    // here.
    g.setGradientMode(1); // the hover face follows the gradient's colour
    QCOMPARE(g.hoverBackColor(), quint32(0x00AA00));
    g.setGradientMode(0);
    QCOMPARE(g.hoverBackColor(), SystemColor::ButtonFace);
}

void TestXPButtonProperties::resetDefaultColorsOnlyWhileDesigning()
{
    XPButton b;
    b.setBackColor(0x0000FF);
    b.setForeColor(0x00FF00);
    b.setGradientMode(2);
    // At run time the reset does nothing: the colours and gradient mode stay and the property
    // reads False.
    b.setProperty("ResetDefaultColors", true);
    QCOMPARE(b.backColor(), quint32(0x0000FF));
    QCOMPARE(b.gradientMode(), 2);
    QCOMPARE(b.property("ResetDefaultColors").toBool(), false);

    ControlHost::setUserMode(false);
    // In design mode the reset restores the system colours, clears the gradient mode and clears
    // both hover locks.
    b.setProperty("ResetDefaultColors", true);
    QCOMPARE(b.backColor(), SystemColor::ButtonFace);
    QCOMPARE(b.foreColor(), SystemColor::ButtonText);
    QCOMPARE(b.gradientColor(), SystemColor::ButtonFace);
    QCOMPARE(b.gradientMode(), 0);
    QCOMPARE(b.hoverColorLocks(), 0);
    QCOMPARE(b.property("ResetDefaultColors").toBool(), false);
}

void TestXPButtonProperties::fontStyleBits()
{
    XPButton b;
    // 2 sets bold and 8 sets underline, read back together as 10; writing 4 replaces the whole set
    // rather than adding to it.
    b.setFontStyle(2 | 8);
    QVERIFY(b.font().bold());
    QVERIFY(!b.font().italic());
    QVERIFY(b.font().underline());
    QCOMPARE(b.fontStyle(), 10);
    b.setFontStyle(4);
    QCOMPARE(b.fontStyle(), 4);
}

void TestXPButtonProperties::mouseIconAcceptsIconsOnly()
{
    XPButton b;
    b.setMouseIcon(bitmapPicture()); // run time: silently refused
    QVERIFY(b.mouseIcon().isNull());
    // The refused icon leaves the pointer at 0.
    QCOMPARE(b.mousePointer(), 0);

    ControlHost::setUserMode(false);
    // In design mode the refusal comes with this message.
    m_dialogs.expectMessage(QStringLiteral("Select .ico Or .cur Files Only"));
    b.setMouseIcon(bitmapPicture());
    QVERIFY(b.mouseIcon().isNull());

    // The SVG picture is accepted; it switches MousePointer to kCustomPointer and gives the widget
    // a bitmap cursor.
    b.setMouseIcon(svgPicture());
    QVERIFY(!b.mouseIcon().isNull());
    QCOMPARE(b.mousePointer(), XPButton::kCustomPointer);
    QCOMPARE(b.cursor().shape(), Qt::BitmapCursor);
}

void TestXPButtonProperties::accessKeys_data()
{
    QTest::addColumn<QStringList>("captions"); // set in this order
    QTest::addColumn<QString>("key");
    QTest::newRow("&Save") << QStringList{QStringLiteral("&Save")} << QStringLiteral("S");
    // && is a literal ampersand, so this caption keeps S from the previous one.
    QTest::newRow("&& alone keeps the key")
        << QStringList{QStringLiteral("&Save"), QStringLiteral("A && B")} << QStringLiteral("S");
    // A trailing & with no letter after it clears the key.
    QTest::newRow("trailing & clears it")
        << QStringList{QStringLiteral("&Save"), QStringLiteral("Save&")} << QString();
    // A caption with no & keeps the key of the previous caption.
    QTest::newRow("no & keeps it")
        << QStringList{QStringLiteral("&Open"), QStringLiteral("Open")} << QStringLiteral("O");
    // The last single & counts, so "b" wins over "a".
    QTest::newRow("last single & counts")
        << QStringList{QStringLiteral("&a && &b")} << QStringLiteral("b");
    QTest::newRow("chinese with key")
        << QStringList{QStringLiteral("保存(&S)")} << QStringLiteral("S");
}

void TestXPButtonProperties::accessKeys()
{
    QFETCH(QStringList, captions);
    QFETCH(QString, key);
    XPButton b;
    for (const QString& c : captions)
        b.setCaption(c);
    QCOMPARE(b.accessKey(), key);
    // The caption is stored unchanged, ampersands included, in both text() and caption().
    QCOMPARE(b.text(), captions.last()); // stored unchanged
    QCOMPARE(b.caption(), captions.last());
    // The shortcut is Alt plus the key in upper case, e.g. Alt+B for "b", or empty when there is
    // no key.
    const QKeySequence expected =
        key.isEmpty() ? QKeySequence()
                      : QKeySequence(QKeyCombination(Qt::AltModifier,
                                                     Qt::Key(key.toUpper().at(0).unicode())));
    QCOMPARE(b.shortcut(), expected);
}

void TestXPButtonProperties::newControlDefaults()
{
    QWidget form;
    auto* b = new XPButton(&form);
    b->setObjectName(QStringLiteral("XPButton42"));
    QSignalSpy changed(b, &XPButton::propertyChanged);
    // initNew() fills in the defaults of a new control and announces each one it sets.
    b->initNew();
    // The caption defaults to the object name.
    QCOMPARE(b->caption(), QStringLiteral("XPButton42"));
    QCOMPARE(b->captionAlign(), 2);
    QVERIFY(b->showFocusRect());
    QCOMPARE(b->backColor(), SystemColor::ButtonFace);
    QCOMPARE(b->hoverBackColor(), SystemColor::ButtonFace);
    QCOMPARE(b->hoverForeColor(), SystemColor::ButtonText);
    // The tag holds the parent form's address as a decimal number.
    QCOMPARE(b->tag(), QString::number(quintptr(&form)));
    QStringList keys;
    for (const auto& args : changed)
        keys << args.at(0).toString();
    // Exactly these five keys are announced, in this order.
    QCOMPARE(keys, (QStringList{QStringLiteral("Caption"), QStringLiteral("CapAlign"),
                                QStringLiteral("Focus"), QStringLiteral("cFHover"),
                                QStringLiteral("cBHover")}));
}

void TestXPButtonProperties::storageRoundTrip()
{
    QWidget form;
    auto* a = new XPButton(&form);
    // Caption with non-ASCII text and "||" must come back unchanged.
    a->setCaption(QStringLiteral("保存||内容"));
    a->setButtonStyle(2);
    a->setButtonShape(1);
    a->setGradientColor(0x336699);
    a->setGradientMode(3);
    a->setForeColor(0x000080);
    a->setHoverForeColor(0x0000FF);
    a->setBackColor(0x00DDEE);
    a->setHoverBackColor(0x00CCDD);
    a->setShowFocusRect(false);
    // Check mode is needed so that Value True is kept and stored.
    a->setMode(1);
    a->setValue(true);
    a->setPicture(svgPicture());
    a->setPictureSize(2);
    a->setPictureAlign(3);
    a->setCaptionStyle(1);
    a->setFontStyle(4);
    a->setMouseIcon(svgPicture());
    // The enabled state is stored too.
    a->setEnabled(false);

    PropertyBag bag;
    a->save(bag);
    auto* b = new XPButton(&form);
    b->load(bag);

    // The two buttons are compared property by property through the meta-object.
    for (const char* name :
         {"Caption",         "CaptionAlign",  "ButtonStyle",    "ButtonShape",  "GradientColor",
          "GradientMode",    "ForeColor",     "HoverForeColor", "BackColor",    "HoverBackColor",
          "HoverColorLocks", "ShowFocusRect", "Mode",           "Value",        "PictureSize",
          "PictureAlign",    "CaptionStyle",  "FontStyle",      "MousePointer", "Enabled"})
        QVERIFY2(a->property(name) == b->property(name), name);
    // Pictures are compared by source, which is why svgPicture() reuses a single file.
    QCOMPARE(b->picture().source(), a->picture().source());
    QCOMPARE(b->mouseIcon().source(), a->mouseIcon().source());
    QCOMPARE(b->font(), a->font());
    QCOMPARE(b->accessKey(), a->accessKey());

    PropertyBag again;
    b->save(again);
    // Saving the loaded copy must give an equal bag, so loading loses nothing that saving wrote.
    QVERIFY(again == bag);
}

void TestXPButtonProperties::storeWithoutHoverBackTakesBackColor()
{
    PropertyBag bag;
    // Only the face colour is stored, with no hover entry.
    bag.write(QStringLiteral("cBack"), 0x00ABCDEFu);
    XPButton b;
    b.load(bag);
    QCOMPARE(b.backColor(), quint32(0x00ABCDEF));
    // A missing hover face entry falls back to the stored face colour.
    QCOMPARE(b.hoverBackColor(), quint32(0x00ABCDEF));
}

void TestXPButtonProperties::writerSpellsHoverBackItsOwnWay()
{
    XPButton a;
    a.setBackColor(0x111111);
    a.setHoverBackColor(0x222222);
    PropertyBag bag;
    a.save(bag);
    // The writer uses the key cBhover; the reader asks for cBHover and still finds it because bag
    // keys ignore case.
    QVERIFY(bag.keys().contains(QStringLiteral("cBhover")));
    QVERIFY(!bag.keys().contains(QStringLiteral("cBHover")));
    XPButton b;
    b.load(bag); // read as cBHover
    QCOMPARE(b.hoverBackColor(), quint32(0x222222));
}

void TestXPButtonProperties::defaultsAreLeftOut()
{
    QWidget form;
    auto* b = new XPButton(&form);
    PropertyBag bag;
    // A new child button with nothing changed.
    b->save(bag);
    // Mode, Value and cBack are always kept; the rest only when they differ.
    QCOMPARE(bag.keys(), (QStringList{QStringLiteral("Mode"), QStringLiteral("Value"),
                                      QStringLiteral("cBack")}));
}

void TestXPButtonProperties::damagedStoreFallsBackToDefaults()
{
    PropertyBag bag;
    // Values out of range in the store: style 12, picture size 100000 and mode -3.
    bag.write(QStringLiteral("BackStyle"), 12);
    bag.write(QStringLiteral("ImgSize"), 100000);
    bag.write(QStringLiteral("Mode"), -3);
    XPButton b;
    b.load(bag);
    // Each one falls back to its default: style 0, 16-pixel pictures, push mode.
    QCOMPARE(b.buttonStyle(), 0);
    QCOMPARE(b.picturePixels(), 16);
    QCOMPARE(b.mode(), 0);
}

void TestXPButtonProperties::bagKeysIgnoreCase()
{
    PropertyBag bag;
    bag.write(QStringLiteral("cBhover"), 5u);
    // Lookups ignore case, so any spelling finds the entry.
    QVERIFY(bag.contains(QStringLiteral("CBHOVER")));
    QCOMPARE(bag.readColor(QStringLiteral("cBHover"), 0), quint32(5));
    // A write with a different case replaces the same entry instead of adding a second one.
    bag.write(QStringLiteral("CBHover"), 6u); // the same entry
    QCOMPARE(bag.keys().size(), 1);
    QCOMPARE(bag.readColor(QStringLiteral("cbhover"), 0), quint32(6));

    // The three-argument write skips the value when it equals the given default.
    bag.write(QStringLiteral("Caption"), QStringLiteral("x"), QStringLiteral("x"));
    QVERIFY(!bag.contains(QStringLiteral("Caption"))); // equal to its default
    // Colour strings in 0x hex are parsed; this one reads as SystemColor::ButtonFace.
    bag.write(QStringLiteral("Hex"), QStringLiteral("0x8000000F"));
    QCOMPARE(bag.readColor(QStringLiteral("hex"), 0), SystemColor::ButtonFace);
    // The text False reads as a boolean false, overriding the default true.
    bag.write(QStringLiteral("Flag"), QStringLiteral("False"));
    QCOMPARE(bag.readBool(QStringLiteral("flag"), true), false);
}

// QTEST_MAIN creates the application object and runs every private slot as a test.
QTEST_MAIN(TestXPButtonProperties)
#include "tst_xpbutton_properties.moc"
