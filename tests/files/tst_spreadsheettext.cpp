/*
 * Checks two pairs of text conversions as round trips: each row gives a text and the form it must
 * be written in, and the reverse conversion must turn that form back into exactly the text.
 * defused and restored deal with cells whose first character after any leading apostrophes a
 * spreadsheet would take as the start of a formula. escapedForWorkbook and unescapedFromWorkbook
 * deal with sequences of the _xHHHH_ form.
 */
#include "TestMain.h"

#include "files/SpreadsheetText.h"

#include <QTest>

class TestSpreadsheetText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defusedAndRestored_data();
    void defusedAndRestored();
    void workbookEscapes_data();
    void workbookEscapes();
};

// An apostrophe is added only when the first character after the leading apostrophes is =, +, -,
// @, tab or carriage return: "'=1" becomes "''=1", while "'abc" and "''" are written unchanged.
// The reverse has to remove one apostrophe in exactly those cases and no other.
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

// Only an underscore, x, four hex digits in either case and a closing underscore form an escape.
// It is kept literal by writing its first underscore as _x005F_, e.g. "_x0041_" becomes
// "_x005F_x0041_". Three digits, a missing underscore or a non-hex G pass through unchanged.
void TestSpreadsheetText::workbookEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "_x 与 x0041 与 _x004_"
                           << "_x 与 x0041 与 _x004_";
    QTest::newRow("an escape") << "_x0041_"
                               << "_x005F_x0041_";
    QTest::newRow("two, lower case") << "_x00ff__x000D_"
                                     << "_x005F_x00ff__x005F_x000D_";
    QTest::newRow("the escaped underscore") << "_x005F_"
                                            << "_x005F_x005F_";
    QTest::newRow("not hex") << "_x00G0_"
                             << "_x00G0_";
}

void TestSpreadsheetText::workbookEscapes()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(SpreadsheetText::escapedForWorkbook(text), written);
    // The reverse must turn each leading _x005F_ back into one underscore and leave the escape
    // after it literal, e.g. "_x005F_x005F_" back to "_x005F_".
    QCOMPARE(SpreadsheetText::unescapedFromWorkbook(written), text);
}

XIULAN_TEST_MAIN(TestSpreadsheetText)
#include "tst_spreadsheettext.moc"
