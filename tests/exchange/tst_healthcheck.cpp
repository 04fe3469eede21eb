/*
 * Unit tests of HealthCheck::run on collections built by ExchangeFixture, without the main window.
 * The tests cover a sound file, a file with one planted fault of each kind, cancelling through the
 * progress callback, and a data-driven table of search index states. run takes the database, the
 * data file path, the time to print and an optional callback given (done, total) that stops the
 * check by returning false. Fingerprints taken before and after show that the check writes
 * nothing.
 */
#include "ExchangeFixture.h"
#include "TestMain.h"

#include "exchange/HealthCheck.h"
#include "store/database/Database.h"
#include "store/database/SearchIndex.h"

#include <QTest>

#include <sqlite3.h>

namespace {

// Overwrites one page of the file with garbage.
bool damagePage(const QString& path, qint64 page)
{
    // The page size is read from the file itself; pages are numbered from 1, so page N starts at
    // (N-1)*pageSize, for example page 3 of 4096-byte pages starts at offset 8192.
    const qint64 pageSize =
        TestDatabase::scalar(path, QStringLiteral("PRAGMA page_size")).toLongLong();
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * pageSize))
        return false;
    QByteArray junk(int(pageSize), '\x5A');
    return f.write(junk) == pageSize;
}

QString when()
{
    // The text the report prints for the time passed to run in these tests.
    return QStringLiteral("2026/12/12 10:20:30");
}

} // namespace

class TestHealthCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void soundCollection();
    void findsEachPlantedFault();
    void cancelSaysWhatWasLeft();
    void searchIndex_data();
    void searchIndex();
};

void TestHealthCheck::soundCollection()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    const qint64 coins = fx.addCategory(QStringLiteral("钱币"));
    const QString pic =
        fx.addPicture(QStringLiteral("202601"), QStringLiteral("1_a.jpg"), QSize(50, 50), Qt::red);
    // One item in the coin category whose fj holds one attachment between pipe delimiters, so each
    // of the three counts below is 1.
    fx.addItem(
        {{QStringLiteral("f1"), coins}, {QStringLiteral("fj"), QStringLiteral("|%1|").arg(pic)}});
    StoreError error;
    {
        // Read only, the index cannot be compared, and the summary says so.
        auto readOnly = Database::openReadOnly(fx.dataPath, &error);
        QVERIFY(readOnly);
        const HealthReport partial = HealthCheck::run(*readOnly, fx.dataPath, QDateTime());
        // Opened read-only the report is healthy but not complete, and its text says that some
        // parts were not checked.
        QVERIFY(partial.healthy() && !partial.allChecked());
        QVERIFY2(partial.text().contains(QStringLiteral("但有的部分没有检查")),
                 qPrintable(partial.text()));
    }
    // As the program opens it: every part is checked.
    auto db = Database::open(fx.dataPath, &error);
    QVERIFY(db);
    const HealthReport report =
        HealthCheck::run(*db, fx.dataPath, QDateTime(QDate(2026, 12, 12), QTime(10, 20, 30)));
    QVERIFY2(report.healthy(), qPrintable(report.text()));
    QVERIFY(report.allChecked());
    QVERIFY(report.integrityOk());
    QCOMPARE(report.itemsChecked, 1);
    QCOMPARE(report.entriesChecked, 1);
    QCOMPARE(report.filesChecked, 1);
    QVERIFY(report.text().contains(QStringLiteral("检查结果：没有发现问题。")));
    QVERIFY(report.text().contains(when()));
}

void TestHealthCheck::findsEachPlantedFault()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    const qint64 coins = fx.addCategory(QStringLiteral("钱币"));
    const QString kept = fx.addPicture(QStringLiteral("202601"), QStringLiteral("1_kept.jpg"),
                                       QSize(40, 40), Qt::red);
    // Item a lists an existing picture, a missing one and a name that climbs out of the attachment
    // folder; item b puts an unknown id in its level-2 category field.
    const qint64 a =
        fx.addItem({{QStringLiteral("name"), QStringLiteral("开元通宝")},
                    {QStringLiteral("f1"), coins},
                    {QStringLiteral("fj"),
                     QStringLiteral("|%1|202601\\1_gone.jpg|..\\..\\outside.txt|").arg(kept)}});
    const qint64 b = fx.addItem({{QStringLiteral("name"), QStringLiteral("袁大头")},
                                 {QStringLiteral("f1"), coins},
                                 {QStringLiteral("f2"), 777}});
    fx.addFile(QStringLiteral("202602/9_orphan.png"), "orphan");
    // A hidden file in a month folder also counts as an orphan.
    fx.addFile(QStringLiteral("202602/.hidden"), "hidden orphan");
    // Outside the month folders: not looked at.
    fx.addFile(QStringLiteral("notes/readme.txt"), "not a month folder");
    // 300 extra rows go into the file before its cp_ud index page is damaged.
    fx.addMany(300, QStringLiteral("填充"));
    // A damaged page in an index of cp, so the rows themselves still read.
    const qint64 root =
        TestDatabase::scalar(
            fx.dataPath, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='cp_ud'"))
            .toLongLong();
    // A root above 1 keeps the damage away from page 1, which holds the file header.
    QVERIFY(root > 1);
    QVERIFY(damagePage(fx.dataPath, root));

    const QStringList roots = {fx.dataPath, fx.pics()};
    const QMap<QString, QByteArray> before = fingerprint(roots);
    StoreError error;
    auto db = Database::openReadOnly(fx.dataPath, &error);
    QVERIFY2(db, qPrintable(error.description()));
    const HealthReport report =
        HealthCheck::run(*db, fx.dataPath, QDateTime(QDate(2026, 12, 12), QTime(10, 20, 30)));
    // The connection is closed before the fingerprint and directory listing, so those see the
    // files exactly as the check left them.
    db.reset();
    QCOMPARE(fingerprint(roots), before);
    // No journal or other file appeared beside the collection.
    QCOMPARE(QDir(fx.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("coll.dat")});

    QVERIFY(report.integrityRan);
    QVERIFY2(!report.integrityOk(), qPrintable(report.integrity.join(QLatin1Char('\n'))));

    // Missing entries come in the order they appear in fj; the name outside the folder is reported
    // as missing and also marked invalid.
    QCOMPARE(report.missing.size(), 2);
    QCOMPARE(report.missing.at(0).itemId, a);
    QCOMPARE(report.missing.at(0).entry, QStringLiteral("202601\\1_gone.jpg"));
    QVERIFY(!report.missing.at(0).invalid);
    QCOMPARE(report.missing.at(1).entry, QStringLiteral("..\\..\\outside.txt"));
    QVERIFY(report.missing.at(1).invalid);

    QVERIFY(report.orphansChecked);
    // Orphans are listed sorted by name with backslash separators.
    QCOMPARE(report.orphans, (QStringList{QStringLiteral("202602\\.hidden"),
                                          QStringLiteral("202602\\9_orphan.png")}));
    // Listed, never deleted.
    QVERIFY(QFile::exists(fx.pics() + QStringLiteral("/202602/9_orphan.png")));

    QCOMPARE(report.unknownCategories.size(), 1);
    QCOMPARE(report.unknownCategories.at(0).itemId, b);
    QCOMPARE(report.unknownCategories.at(0).level, 2);
    QCOMPARE(report.unknownCategories.at(0).categoryId, 777);

    QVERIFY(!report.healthy());
    const QString text = report.text();
    for (const QString& expected :
         {QStringLiteral("数据库文件已损坏"), QStringLiteral("202601\\1_gone.jpg"),
          QStringLiteral("202602\\9_orphan.png"), QStringLiteral("没有被自动删除"),
          QStringLiteral("藏品 %1「袁大头」：2级分类的ID 777 没有对应的分类").arg(b),
          QStringLiteral("名称指向附件文件夹之外")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
}

void TestHealthCheck::cancelSaysWhatWasLeft()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addMany(5000, QStringLiteral("件"), QStringLiteral("|200001\\x.jpg|"));
    fx.addFile(QStringLiteral("202602/unused.jpg"), "x");
    StoreError error;
    auto db = Database::openReadOnly(fx.dataPath, &error);
    QVERIFY(db);
    const HealthReport report = HealthCheck::run(*db, fx.dataPath, QDateTime::currentDateTime(),
                                                 [](qint64 done, qint64) { return done < 2000; });
    QCOMPARE(report.itemsChecked, 2000);
    QVERIFY(!report.orphansChecked);
    QVERIFY(report.orphans.isEmpty());
    // A cancelled check is never reported healthy.
    QVERIFY(!report.healthy());
    QVERIFY(report.text().contains(QStringLiteral("检查已被取消")));
}

using IndexState = HealthReport::SearchIndexState;
// Lets the enum be used as a QTest data column.
Q_DECLARE_METATYPE(IndexState)

void TestHealthCheck::searchIndex_data()
{
    QTest::addColumn<QStringList>("damage"); // run on the file before the check
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("cancelAtIndex");
    QTest::addColumn<IndexState>("expected");
    QTest::addColumn<int>("problems");
    QTest::addColumn<QString>("says");

    // The same removal of item 2 from the index, shared by three rows.
    const QString row = QStringLiteral(
        "INSERT INTO cp_fts (cp_fts, rowid, g) SELECT 'delete', id, g FROM cp_grams WHERE id=2");
    QTest::newRow("sound") << QStringList{} << false << false << IndexState::Sound << 0
                           << QStringLiteral("五、搜索索引\n  正常。");
    // Dropping all four triggers, the full-text table, the view and the sequence table leaves no
    // index at all, which counts as no problem.
    QTest::newRow("absent") << QStringList{QStringLiteral("DROP TRIGGER cp_fts_insert"),
                                           QStringLiteral("DROP TRIGGER cp_fts_delete"),
                                           QStringLiteral("DROP TRIGGER cp_fts_unindex"),
                                           QStringLiteral("DROP TRIGGER cp_fts_reindex"),
                                           QStringLiteral("DROP TABLE cp_fts"),
                                           QStringLiteral("DROP VIEW cp_grams"),
                                           QStringLiteral("DROP TABLE cp_seq")}
                            << false << false << IndexState::Absent << 0
                            << QStringLiteral("没有搜索索引。这不是问题");
    // A row taken out of the index behind the triggers' back.
    QTest::newRow("row missing") << QStringList{row} << false << false << IndexState::Damaged << 1
                                 << QStringLiteral("五、搜索索引\n  搜索索引已损坏");
    // Opening read-write removes an index that cannot be opened; read-only it is seen.
    QTest::newRow("pages overwritten")
        << QStringList{QStringLiteral(
               "UPDATE cp_fts_data SET block = x'0102030405060708' WHERE id > 1")}
        << true << false << IndexState::Damaged << 1 << QStringLiteral("搜索索引已损坏");
    // Dropping one trigger alone already counts as a damaged index.
    QTest::newRow("trigger gone") << QStringList{QStringLiteral("DROP TRIGGER cp_fts_reindex")}
                                  << true << false << IndexState::Damaged << 1
                                  << QStringLiteral("搜索索引已损坏");
    // The engine compares the index only in a write transaction.
    QTest::newRow("read only") << QStringList{row} << true << false << IndexState::NotChecked << 0
                               << QStringLiteral("未检查：收藏文件以只读方式打开");
    // Cancelling just before the index step leaves it unchecked, and the cancellation itself
    // counts as the one problem.
    QTest::newRow("cancelled") << QStringList{row} << false << true << IndexState::NotChecked << 1
                               << QStringLiteral("检查已被取消，没有检查搜索索引。");
}

void TestHealthCheck::searchIndex()
{
    QFETCH(QStringList, damage);
    QFETCH(bool, readOnly);
    QFETCH(bool, cancelAtIndex);
    QFETCH(IndexState, expected);
    QFETCH(int, problems);
    QFETCH(QString, says);

    ExchangeFixture fx;
    QVERIFY(fx.create());
    // With 30 items the callback reports done = 30 once all items are checked, so returning false
    // at 30 cancels just before the index step.
    fx.addMany(30, QStringLiteral("青花瓷瓶"));
    for (const QString& sql : damage)
        QVERIFY2(TestDatabase::exec(fx.dataPath, sql), qPrintable(sql));
    StoreError error;
    auto db = readOnly ? Database::openReadOnly(fx.dataPath, &error)
                       : Database::open(fx.dataPath, &error);
    QVERIFY2(db, qPrintable(error.description()));

    QList<QPair<qint64, qint64>> calls;
    const HealthReport report =
        HealthCheck::run(*db, fx.dataPath, QDateTime::currentDateTime(), [&](qint64 d, qint64 t) {
            calls.append({d, t});
            return !(cancelAtIndex && d == 30);
        });
    const QString text = report.text();
    QCOMPARE(report.searchIndex, expected);
    QVERIFY2(report.problemCount() == problems, qPrintable(text));
    QVERIFY2(text.contains(says), qPrintable(text));
    // A rebuild is offered only when the index is absent or damaged.
    QCOMPARE(report.searchIndexRebuildable(),
             expected == IndexState::Absent || expected == IndexState::Damaged);
    // The bar only moves forward and ends full.
    for (qsizetype i = 1; i < calls.size(); ++i)
        QVERIFY(calls.at(i).first >= calls.at(i - 1).first);
    if (!cancelAtIndex)
        QCOMPARE(calls.last().first, calls.last().second);

    // The check changed nothing: a damaged index stays as it was.
    if (!readOnly && expected == IndexState::Damaged)
        QVERIFY(!SearchIndex::check(*db, nullptr));
}

XIULAN_TEST_MAIN(TestHealthCheck)
#include "tst_healthcheck.moc"
