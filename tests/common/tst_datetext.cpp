/*
 * Checks DateText::shown, which turns a stored yyyy-MM-dd HH:mm:ss text into the window's form,
 * dropping leading zeros from month, day and hour but not from minutes or seconds. Text in any
 * other form comes back unchanged.
 */
#include "TestMain.h"
#include "common/DateText.h"

#include <QDateTime>
#include <QTest>

// Dates as the window shows them (and the exports write them).
class TestDateText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shown_data();
    void shown();
};

void TestDateText::shown_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("leading zeros dropped") << "2026-01-02 03:04:05"
                                           << "2026/1/2 3:04:05";
    QTest::newRow("two digits kept") << "2025-12-31 23:59:59"
                                     << "2025/12/31 23:59:59";
    QTest::newRow("midnight") << "2026-07-08 00:00:00"
                              << "2026/7/8 0:00:00";
    // Text that fits the pattern but names no real day or hour is returned as stored, neither
    // shifted to a valid date nor blanked.
    QTest::newRow("no such day") << "2026-02-30 10:00:00"
                                 << "2026-02-30 10:00:00";
    QTest::newRow("no such hour") << "2026-02-03 24:00:00"
                                  << "2026-02-03 24:00:00";
    QTest::newRow("other form") << "2026/2/3"
                                << "2026/2/3";
    QTest::newRow("letters") << "2026-0a-03 10:00:00"
                             << "2026-0a-03 10:00:00";
    QTest::newRow("empty") << ""
                           << "";
}

void TestDateText::shown()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QCOMPARE(DateText::shown(stored), expected);
    // The same text a date parser gives for every valid date.
    const QDateTime when = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Rows that fail to parse, such as February 30 or hour 24, skip this second check.
    if (when.isValid())
        QCOMPARE(DateText::shown(stored), when.toString(QStringLiteral("yyyy/M/d H:mm:ss")));
}

XIULAN_TEST_MAIN(TestDateText)
#include "tst_datetext.moc"
