#include "TestMain.h"

#include "files/SpreadsheetText.h"

#include <QTest>

class TestSpreadsheetText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defusedAndRestored_data();
    void defusedAndRestored();
};

void TestSpreadsheetText::defusedAndRestored_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "开元通宝"
                           << "开元通宝";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("formula") << "=HYPERLINK(\"http://x\")"
                             << "'=HYPERLINK(\"http://x\")";
    QTest::newRow("plus") << "+86 10 1234"
                          << "'+86 10 1234";
    QTest::newRow("minus") << "-5"
                           << "'-5";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("tab") << "\t=1"
                         << "'\t=1";
    QTest::newRow("cr") << "\r=1"
                        << "'\r=1";
    QTest::newRow("inside") << "a=b"
                            << "a=b";
    QTest::newRow("apostrophe alone") << "'abc"
                                      << "'abc";
    QTest::newRow("apostrophe then formula") << "'=1"
                                             << "''=1";
    QTest::newRow("apostrophes then formula") << "''-2"
                                              << "'''-2";
    QTest::newRow("only apostrophes") << "''"
                                      << "''";
}

void TestSpreadsheetText::defusedAndRestored()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(SpreadsheetText::defused(text), written);
    QCOMPARE(SpreadsheetText::restored(written), text);
}

XIULAN_TEST_MAIN(TestSpreadsheetText)
#include "tst_spreadsheettext.moc"
