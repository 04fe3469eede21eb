/*
 * Checks NumberText: isNumber accepts blanks around the text, a sign, a decimal point or an
 * exponent, and toWhole turns such text into a 32-bit whole number, reporting an error text when
 * it cannot.
 */
#include "TestMain.h"
#include "common/NumberText.h"

#include <QTest>

// What the keyword and go-to rules count as a number, and its whole value.
class TestNumberText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void numbers_data();
    void numbers();
};

void TestNumberText::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << "123" << true << true << 123;
    QTest::newRow("blanks") << " 12 " << true << true << 12;
    // 1.5 and 2.5 both give 2: halves round to the even neighbour.
    QTest::newRow("decimal") << "1.5" << true << true << 2;
    QTest::newRow("tie to even") << "2.5" << true << true << 2;
    QTest::newRow("negative") << "-3" << true << true << -3;
    QTest::newRow("exponent") << "1e3" << true << true << 1000;
    QTest::newRow("letters") << "12a" << false << false << 0;
    QTest::newRow("empty") << "" << false << false << 0;
    QTest::newRow("chinese") << "十二" << false << false << 0;
    // Beyond 32 bits the text is still a number, but toWhole fails and gives an error.
    QTest::newRow("overflow") << "99999999999" << true << false << 0;
}

void TestNumberText::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(bool, whole);
    QFETCH(int, value);
    QCOMPARE(NumberText::isNumber(text), isNumber);
    qint32 out = 0;
    QString error;
    QCOMPARE(NumberText::toWhole(text, &out, &error), whole);
    // out is compared only when toWhole succeeds; on failure the error text must be non-empty.
    if (whole)
        QCOMPARE(out, value);
    else
        QVERIFY(!error.isEmpty());
}

XIULAN_TEST_MAIN(TestNumberText)
#include "tst_numbertext.moc"
