/*
 * Checks two parts of the browse layer against tables of cases. The first is SearchQuery::build,
 * which turns SearchCriteria into a parameterised SELECT on cp plus its bound values. The second
 * is NumberText, which decides whether text is a number and rounds it to a 32-bit whole. Every
 * build row expects del=0 as the first condition and an ORDER BY that ends in id.
 */
#include "TestMain.h"

#include "browse/SearchQuery.h"
#include "common/NumberText.h"

class TestSearchQuery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void build_data();
    void build();
    void numbers_data();
    void numbers();
};

void TestSearchQuery::build_data()
{
    QTest::addColumn<int>("f1");
    QTest::addColumn<int>("f2");
    QTest::addColumn<int>("f3");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QVariantList>("binds");

    QTest::newRow("fresh start") << 0 << 0 << 0 << 0 << ""
                                 << "id"
                                 << "(del=0) ORDER BY id" << QVariantList{};
    QTest::newRow("levels") << 1 << 2 << 3 << 0 << ""
                            << "id"
                            << "(del=0) AND (f1=?) AND (f2=?) AND (f3=?) ORDER BY id"
                            << QVariantList{1, 2, 3};
    // f2 and f3 are dropped when f1 is 0, so level conditions only start from level 1.
    QTest::newRow("level 2 without level 1") << 0 << 2 << 3 << 0 << ""
                                             << "id"
                                             << "(del=0) ORDER BY id" << QVariantList{};
    // Field index 0 means no keyword condition, so "abc" adds nothing.
    QTest::newRow("keyword without field") << 0 << 0 << 0 << 0 << "abc"
                                           << "id"
                                           << "(del=0) ORDER BY id" << QVariantList{};
    // Field 1 compares id as a number: "0042" is bound as 42, not matched as text.
    QTest::newRow("id as number") << 0 << 0 << 0 << 1 << "0042"
                                  << "id"
                                  << "(del=0) AND (id=?) ORDER BY id" << QVariantList{42};
    // A sort key other than id gets id as a second key, so ties keep a fixed order: "ud" gives
    // ORDER BY ud, id. Field 4 matches sl as a number.
    QTest::newRow("quantity as number") << 0 << 0 << 0 << 4 << "7"
                                        << "ud"
                                        << "(del=0) AND (sl=?) ORDER BY ud, id" << QVariantList{7};
    // Text fields match by substring: the keyword is wrapped in % and bound, with backslash
    // declared as the LIKE escape.
    QTest::newRow("contains") << 5 << 0 << 0 << 2 << "通宝"
                              << "sl"
                              << "(del=0) AND (f1=?) AND (name LIKE ? ESCAPE '\\') ORDER BY sl, id"
                              << QVariantList{5, "%通宝%"};
    // The LIKE wildcards and the escape character are themselves escaped: 5%_\x becomes
    // %5\%\_\\x%, so each character matches only itself.
    QTest::newRow("wildcards literal")
        << 0 << 0 << 0 << 12 << "5%_\\x"
        << "id"
        << "(del=0) AND (xx LIKE ? ESCAPE '\\') ORDER BY id" << QVariantList{"%5\\%\\_\\\\x%"};
    // The quote travels inside the bound value and never enters the SQL text.
    QTest::newRow("quote bound") << 0 << 0 << 0 << 3 << "a'b"
                                 << "id"
                                 << "(del=0) AND (bh LIKE ? ESCAPE '\\') ORDER BY id"
                                 << QVariantList{"%a'b%"};
    // An unknown order key falls back to id.
    QTest::newRow("other order") << 0 << 0 << 0 << 0 << ""
                                 << "zz"
                                 << "(del=0) ORDER BY id" << QVariantList{};
}

void TestSearchQuery::build()
{
    QFETCH(int, f1);
    QFETCH(int, f2);
    QFETCH(int, f3);
    QFETCH(int, field);
    QFETCH(QString, keyword);
    QFETCH(QString, order);
    QFETCH(QString, where);
    QFETCH(QVariantList, binds);
    SearchCriteria c;
    c.f1 = f1;
    c.f2 = f2;
    c.f3 = f3;
    c.fieldIndex = field;
    c.keyword = keyword;
    c.orderBy = order;
    SearchQuery q;
    QString error;
    QVERIFY2(SearchQuery::build(c, &q, &error), qPrintable(error));
    QCOMPARE(q.sql, QStringLiteral("SELECT id FROM cp WHERE ") + where);
    QCOMPARE(q.binds.size(), binds.size());
    // Values are compared as text, so an expected int 42 matches a bound 42 of another numeric
    // type.
    for (int i = 0; i < binds.size(); ++i)
        QCOMPARE(q.binds[i].toString(), binds[i].toString());
}

void TestSearchQuery::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << "123" << true << true << 123;
    QTest::newRow("blanks") << " 12 " << true << true << 12;
    // Fractions round to the nearest whole, with halves going to even: 1.5 gives 2 and 2.5 gives
    // 2.
    QTest::newRow("decimal") << "1.5" << true << true << 2;
    QTest::newRow("tie to even") << "2.5" << true << true << 2;
    QTest::newRow("negative") << "-3" << true << true << -3;
    QTest::newRow("exponent") << "1e3" << true << true << 1000;
    QTest::newRow("letters") << "12a" << false << false << 0;
    QTest::newRow("empty") << "" << false << false << 0;
    QTest::newRow("chinese") << "十二" << false << false << 0;
    // Eleven digits parse as a number but exceed qint32, so toWhole fails with an error while
    // isNumber still holds.
    QTest::newRow("overflow") << "99999999999" << true << false << 0;
}

void TestSearchQuery::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(bool, whole);
    QFETCH(int, value);
    QCOMPARE(NumberText::isNumber(text), isNumber);
    qint32 out = 0;
    QString error;
    QCOMPARE(NumberText::toWhole(text, &out, &error), whole);
    // On failure out is not checked, only that an error text was set.
    if (whole)
        QCOMPARE(out, value);
    else
        QVERIFY(!error.isEmpty());
}

XIULAN_TEST_MAIN(TestSearchQuery)
#include "tst_searchquery.moc"
