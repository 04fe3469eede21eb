/*
 * Tests ColorShift::shift, which moves a colour by an amount under option flags, its roundHalfEven
 * helper, and SystemColor::translate, which maps system-colour codes to a palette's colours and
 * returns plain colours as they are.
 */
#include "controls/ColorShift.h"
#include "controls/SystemColor.h"

#include <QPalette>
#include <QTest>

using ColorShift::rgb;

class TestColorShift : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shift_data();
    void shift();
    void roundsTiesToEven_data();
    void roundsTiesToEven();
    void translatesSystemColours();
};

void TestColorShift::shift_data()
{
    QTest::addColumn<uint>("colour");
    QTest::addColumn<int>("amount");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<uint>("expected");

    using namespace ColorShift;
    // Red moves by the amount and green and blue by one more: 128 + 12 gives 140 for red and 141
    // for the others.
    QTest::newRow("grey by 12") << 0x808080u << 12 << uint(None) << rgb(140, 141, 141);
    QTest::newRow("silver by +36") << 0xC0C0C0u << 36 << uint(None) << rgb(228, 229, 229);
    QTest::newRow("silver by -36") << 0xC0C0C0u << -36 << uint(None) << rgb(156, 157, 157);
    QTest::newRow("white by -32") << 0xFFFFFFu << -32 << uint(None) << rgb(223, 224, 224);
    // ScaleBlue changes only the blue result: 214 instead of 224.
    QTest::newRow("white by -32, blue scaled")
        << 0xFFFFFFu << -32 << uint(ScaleBlue) << rgb(223, 224, 214);
    // Results are clamped to 255, so white stays white.
    QTest::newRow("white by +48 clamps") << 0xFFFFFFu << 48 << uint(ScaleBlue) << 0xFFFFFFu;
    QTest::newRow("white by -32, bounce") << 0xFFFFFFu << -32 << uint(Bounce) << rgb(223, 224, 224);
    QTest::newRow("black by 0, bounce") << 0x000000u << 0 << uint(Bounce) << rgb(64, 64, 64);
    // With Bounce, a shift that would pass the top goes down instead: white by +20 gives the same
    // as white by -20.
    QTest::newRow("white by +20 bounces down")
        << 0xFFFFFFu << 20 << uint(Bounce) << rgb(235, 236, 236);
    // Likewise below zero: black by -20 rises to 20.
    QTest::newRow("black by -20 bounces up") << 0x000000u << -20 << uint(Bounce) << rgb(20, 20, 20);
    QTest::newRow("white by 0 bounces twice")
        << 0xFFFFFFu << 0 << uint(Bounce) << rgb(191, 192, 192);
    // Invert takes each channel from 255: 10, 20, 30 become 245, 235, 225.
    QTest::newRow("inverted") << rgb(10, 20, 30) << 0 << uint(Invert) << rgb(245, 235, 225);
    // Both directions clamp to an extreme: the bounce gives up instead of looping.
    QTest::newRow("bounce beyond range ends") << 0x808080u << 300 << uint(Bounce) << 0xFFFFFFu;
}

void TestColorShift::shift()
{
    QFETCH(uint, colour);
    QFETCH(int, amount);
    QFETCH(uint, flags);
    QFETCH(uint, expected);
    QCOMPARE(ColorShift::shift(colour, amount, flags), quint32(expected));
}

void TestColorShift::roundsTiesToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    // Exact halves go to the even neighbour, negatives alike, so 0.5 gives 0 and 2.5 gives 2; 2.51
    // is no tie and gives 3.
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("-0.5") << -0.5 << 0;
    QTest::newRow("-1.5") << -1.5 << -2;
    QTest::newRow("2.51") << 2.51 << 3;
}

void TestColorShift::roundsTiesToEven()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(ColorShift::roundHalfEven(value), expected);
}

void TestColorShift::translatesSystemColours()
{
    QPalette pal;
    pal.setColor(QPalette::Button, QColor(1, 2, 3));
    pal.setColor(QPalette::ButtonText, QColor(4, 5, 6));
    // The button-face and button-text codes read the given palette's Button and ButtonText
    // colours.
    QCOMPARE(SystemColor::translate(SystemColor::ButtonFace, pal), rgb(1, 2, 3));
    QCOMPARE(SystemColor::translate(SystemColor::ButtonText, pal), rgb(4, 5, 6));
    // A plain colour value passes through unchanged.
    QCOMPARE(SystemColor::translate(0x00123456, pal), quint32(0x00123456));
}

QTEST_MAIN(TestColorShift)
#include "tst_colorshift.moc"
