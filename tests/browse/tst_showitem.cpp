#include "Owners.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include "store/model/FieldTable.h"

#include <QTemporaryDir>
#include <QTest>

// Putting a chosen item on show within the current result, without a new
// search: in a result that holds every id and in a paged one, where the
// store counts the rows before it.
class TestShowItem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void showsTheChosenItemInPlace_data();
    void showsTheChosenItemInPlace();
    void refusesAnItemOutsideTheResult();

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Owners> m_owners;
    qint64 m_gone = 0;
};

void TestShowItem::initTestCase()
{
    m_path = m_dir.filePath(QStringLiteral("db.dat"));
    QVERIFY(TestDatabase::create(m_path));
    // Over the paging limit, with ties in both sort keys; every tenth row in
    // category 2, and one row marked deleted.
    QVERIFY(TestDatabase::exec(
        m_path,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                       "INSERT INTO cp(name, sl, ud, ad, f1) SELECT '藏品' || (i*7919 % 6011), "
                       "i % 37, printf('2026-01-%02d 10:00:00', i % 28 + 1), '2026-01-01 "
                       "10:00:00', CASE WHEN i % 10 = 0 THEN 2 ELSE 1 END FROM n"),
        {SearchResults::ListLimit + 1200}));
    m_gone = 4321;
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("UPDATE cp SET del=1 WHERE id=?"), {m_gone}));
    m_owners = std::make_unique<Owners>();
    QVERIFY(m_owners->open(m_path));
}

void TestShowItem::showsTheChosenItemInPlace_data()
{
    QTest::addColumn<QString>("orderBy");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<qint64>("f1");
    QTest::addColumn<bool>("paged");
    QTest::newRow("id order, paged") << "id" << QString() << qint64(0) << true;
    QTest::newRow("ud order, paged") << "ud" << QString() << qint64(0) << true;
    QTest::newRow("sl order, paged") << "sl" << QString() << qint64(0) << true;
    // Two characters in id order: answered by the text index alone.
    QTest::newRow("keyword from the index, paged") << "id"
                                                   << "藏品" << qint64(0) << true;
    QTest::newRow("keyword, ud order") << "ud"
                                       << "藏品" << qint64(0) << false;
    QTest::newRow("category, sl order") << "sl" << QString() << qint64(2) << false;
}

void TestShowItem::showsTheChosenItemInPlace()
{
    QFETCH(QString, orderBy);
    QFETCH(QString, keyword);
    QFETCH(qint64, f1);
    QFETCH(bool, paged);
    SearchResults& results = m_owners->results;
    store::SearchCriteria criteria;
    criteria.orderBy = orderBy;
    criteria.f1 = f1;
    if (!keyword.isEmpty()) {
        criteria.fieldIndex = FieldTable::byColumn(QStringLiteral("name"))->searchIndex;
        criteria.keyword = keyword;
    }
    StoreError error;
    QCOMPARE(results.run(criteria, {}, &error), SearchResults::Outcome::Found);
    // A keyword checked row by row (LIKE) is held whole.
    QCOMPARE(results.isPaged(), paged);
    const QVector<qint64> ids = results.ids(&error);
    QVERIFY(!error.isError());
    QVERIFY(!ids.contains(m_gone));
    QSignalSpy searched(&results, &SearchResults::resultsChanged);
    for (const int at : {0, 1, int(ids.size()) / 2, int(ids.size()) - 2, int(ids.size()) - 1}) {
        QVERIFY2(results.showItem(ids.at(at), &error), qPrintable(error.description()));
        QCOMPARE(results.current().id, ids.at(at));
        QCOMPARE(results.number(), at + 1);
        // The result stands there: the next step goes on from the chosen row.
        QVERIFY(results.next(&error));
        QCOMPARE(results.current().id, ids.value(at + 1, ids.first()));
    }
    QVERIFY(searched.isEmpty());
}

void TestShowItem::refusesAnItemOutsideTheResult()
{
    SearchResults& results = m_owners->results;
    store::SearchCriteria criteria;
    criteria.orderBy = QStringLiteral("ud");
    StoreError error;
    QCOMPARE(results.run(criteria, {}, &error), SearchResults::Outcome::Found);
    QVERIFY(results.isPaged());
    QVERIFY(results.goTo(10, &error));
    const qint64 shown = results.current().id;
    for (const qint64 id : {m_gone, qint64(999999), qint64(0)}) {
        QVERIFY(!results.showItem(id, &error));
        QVERIFY(error.isError());
        QCOMPARE(results.number(), 10);
        QCOMPARE(results.current().id, shown);
    }
}

XIULAN_TEST_MAIN(TestShowItem)
#include "tst_showitem.moc"
