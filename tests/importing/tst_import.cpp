/*
 * Tests the path from a table source into a collection. ImportMapping guesses, checks and
 * remembers which column each header cell feeds, ImportCheck validates single rows,
 * ImportPreview::scan counts results without writing, and ImportRun::run writes items, categories,
 * attachment copies and search-index entries. init() gives every test function a fresh
 * ExchangeFixture collection and a CSV path inside its directory. A test writes the CSV, opens a
 * Collection on the fixture's data path and hands a new CsvReader to each scan or run. Results are
 * then checked through the summaries and by reading the database directly with items() and
 * TestDatabase::scalar.
 */
#include "ExchangeFixture.h"
#include "ImportFixture.h"
#include "SmallDisk.h"
#include "TestMain.h"
#include "XlsxFixture.h"

#include "exchange/CsvExport.h"
#include "importing/CsvReader.h"
#include "importing/ImportCheck.h"
#include "importing/ImportFields.h"
#include "importing/ImportMapping.h"
#include "importing/ImportPreview.h"
#include "importing/ImportRun.h"
#include "importing/ImportSources.h"
#include "platform/Settings.h"
#include "store/collection/Collection.h"
#include "store/database/Database.h"
#include "store/database/SearchIndex.h"
#include "store/model/SearchCriteria.h"
#include "store/search/RecordSet.h"
#include "store/search/SearchQuery.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

using ImportFixture::optionsFor;

namespace {

// A fixed moment passed to every check and run, so that date cells and the attachment folder name
// do not depend on when the tests run.
const QDateTime Now(QDate(2026, 12, 13), QTime(10, 0, 0));

// QFile's WriteOnly mode truncates, so each call replaces the earlier content of path.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The rows of table cp in id order, without the id and the dates.
QStringList items(const QString& dataPath)
{
    QStringList out;
    Collection c;
    StoreError error;
    if (!c.open(dataPath, &error))
        return {QStringLiteral("not opened")};
    Statement s(*c.database(), QStringLiteral("SELECT name, bh, sl, zt, gd, pj, cz, cc, zl, jz, "
                                              "xx, f1, f2, f3 FROM cp ORDER BY id"));
    while (s.next()) {
        QStringList row;
        for (int i = 0; i < 14; ++i) {
            const int column = i;
            // Columns 11 to 13 are f1, f2 and f3, stored as category ids. They are turned into
            // names, so that two collections with different ids but the same tree compare equal.
            if (column >= 11) {
                row << c.categoryNames().name(s.int64(column));
                continue;
            }
            row << s.text(column);
        }
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void guessedMapping_data();
    void guessedMapping();
    void mappingProblems_data();
    void mappingProblems();
    void mappingRememberedAndRead();
    void rowProblems_data();
    void rowProblems();
    void importAddsItemsCategoriesAndIndex();
    void duplicates_data();
    void duplicates();
    void unknownCategoryRefusedWhenNotMade();
    void previewAgreesWithTheImport();
    void failureOrCancelLeavesNothing_data();
    void failureOrCancelLeavesNothing();
    void fullDiskDuringCopyLeavesNothing();
    void lockedCollectionTakesNothing();
    void workbookCellsStayAsTyped();
    void exportThenImportGivesTheSameCollection();

private:
    // Recreated by init(), which QtTest calls before every test function, so no test sees
    // another's items or files.
    std::unique_ptr<ExchangeFixture> m_fx;
    QString m_csv;
};

void TestImport::init()
{
    m_fx = std::make_unique<ExchangeFixture>();
    QVERIFY(m_fx->create());
    m_csv = m_fx->dir.filePath(QStringLiteral("in.csv"));
}

void TestImport::guessedMapping_data()
{
    QTest::addColumn<QStringList>("header");
    // One target key per header cell, with an empty string for a cell that maps to nothing.
    QTest::addColumn<QStringList>("keys");
    // The export's own header maps back to every column except the first.
    QTest::newRow("the export's own header")
        << CsvExport::header() << QStringList{"",   "name", "bh", "sl", "zt", "gd", "pj",   "cz",
                                              "cc", "zl",   "jz", "xx", "ad", "ud", "path", "fj"};
    // Spaces around a cell and a trailing full-width colon do not stop a match, while an unknown
    // header such as the last one stays unmapped.
    QTest::newRow("other names and spacing")
        << QStringList{"名称", " 编号 ", "数量：", "分类", "附件", "备注"}
        << QStringList{"name", "bh", "sl", "path", "fj", ""};
    QTest::newRow("one column per level")
        << QStringList{"藏品名称", "1级分类", "2级分类", "3级分类"}
        << QStringList{"name", "f1", "f2", "f3"};
    // Each target is taken at most once. The exact name in the second cell gets name, even though
    // the shorter similar cell comes first and is left unmapped.
    QTest::newRow("similar text, each target once")
        << QStringList{"藏品名", "藏品名称", "品相", "Colour"} << QStringList{"", "name", "pj", ""};
}

void TestImport::guessedMapping()
{
    QFETCH(QStringList, header);
    QFETCH(QStringList, keys);
    QCOMPARE(ImportMapping::guess(header).keys(), keys);
}

void TestImport::mappingProblems_data()
{
    QTest::addColumn<QStringList>("keys");
    // A substring expected in the problem text, where empty means the mapping must be accepted.
    QTest::addColumn<QString>("problem");
    QTest::newRow("fine") << QStringList{"name", "", "bh"} << QString();
    QTest::newRow("nothing") << QStringList{"", ""} << QStringLiteral("没有任何一列");
    QTest::newRow("no name") << QStringList{"bh"} << QStringLiteral("藏品名称");
    QTest::newRow("twice") << QStringList{"name", "bh", "bh"} << QStringLiteral("两列");
    // A full category path and separate level columns cannot both be mapped, and level 2 needs
    // level 1.
    QTest::newRow("path and levels")
        << QStringList{"name", "path", "f1"} << QStringLiteral("不能同时");
    QTest::newRow("level 2 alone") << QStringList{"name", "f2"} << QStringLiteral("1级分类");
}

void TestImport::mappingProblems()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, problem);
    const QString found = ImportMapping(keys).problem();
    if (problem.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.contains(problem), qPrintable(found));
}

void TestImport::mappingRememberedAndRead()
{
    Settings settings(m_fx->dir.filePath(QStringLiteral("s.ini")));
    const QStringList header{"甲", "乙", "丙"};
    ImportMapping mapping;
    // remembered() reports false until remember() has stored keys for exactly this header.
    QVERIFY(!ImportMapping::remembered(settings, header, &mapping));
    ImportMapping::remember(settings, header, ImportMapping({"name", "", "sl"}));
    QVERIFY(ImportMapping::remembered(settings, header, &mapping));
    QCOMPARE(mapping.keys(), (QStringList{"name", "", "sl"}));
    // A header with different cells does not match the stored one.
    QVERIFY(!ImportMapping::remembered(settings, {"甲", "乙"}, &mapping));

    const QString file = m_fx->dir.filePath(QStringLiteral("map.txt"));
    // Lines have the form header cell = field label. A line starting with # is skipped, and spaces
    // around '=' are allowed.
    writeFile(file, "# 对应关系\n甲=藏品名称\n丙 = 藏品数量\n");
    QString why;
    QVERIFY2(ImportMapping::readFile(file, header, &mapping, &why), qPrintable(why));
    QCOMPARE(mapping.keys(), (QStringList{"name", "", "sl"}));
    writeFile(file, "丁=藏品名称\n");
    // A header cell that is not in the header, or a field label that is not known, makes readFile
    // fail with a reason that quotes the offending text.
    QVERIFY(!ImportMapping::readFile(file, header, &mapping, &why));
    QVERIFY2(why.contains(QStringLiteral("丁")), qPrintable(why));
    writeFile(file, "甲=颜色\n");
    QVERIFY(!ImportMapping::readFile(file, header, &mapping, &why));
    QVERIFY2(why.contains(QStringLiteral("颜色")), qPrintable(why));
}

void TestImport::rowProblems_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("problem"); // empty: the row is ready
    // 126 characters is over the limit for a name, and the message quotes the length.
    const QString longText(126, QChar(u'长'));
    QTest::newRow("ready") << QStringList{"瓶", "12", "", "2026-01-02 03:04:05"} << QString();
    // "3.0" passes as a whole number, and a date without a time is accepted.
    QTest::newRow("quantity .0 and a date only")
        << QStringList{"瓶", "3.0", "", "2026/1/2"} << QString();
    QTest::newRow("no name") << QStringList{" ", "1", "", ""} << QStringLiteral("藏品名称为空");
    QTest::newRow("too long") << QStringList{longText, "1", "", ""} << QStringLiteral("126 个字");
    QTest::newRow("negative") << QStringList{"瓶", "-2", "", ""} << QStringLiteral("负数");
    QTest::newRow("fraction") << QStringList{"瓶", "1.5", "", ""} << QStringLiteral("不是整数");
    QTest::newRow("words") << QStringList{"瓶", "两件", "", ""} << QStringLiteral("不是整数");
    QTest::newRow("too many") << QStringList{"瓶", "100000000", "", ""} << QStringLiteral("超过");
    QTest::newRow("no date") << QStringList{"瓶", "1", "", "昨天"} << QStringLiteral("不是日期");
    // " > " separates category levels. Four levels, or an empty level between two separators, is
    // refused.
    QTest::newRow("four levels") << QStringList{"瓶", "1", "a > b > c > d", ""}
                                 << QStringLiteral("超过了三级");
    QTest::newRow("empty level") << QStringList{"瓶", "1", "a >  > c", ""}
                                 << QStringLiteral("空的级别");
    // The row must have as many cells as the check was built for, here 4, and the message gives
    // the count actually found.
    QTest::newRow("fewer cells") << QStringList{"瓶", "1"} << QStringLiteral("有 2 列");
    QTest::newRow("more cells") << QStringList{"瓶", "1", "", "", "x"} << QStringLiteral("有 5 列");
}

void TestImport::rowProblems()
{
    QFETCH(QStringList, cells);
    QFETCH(QString, problem);
    ImportOptions options;
    // The four cells map in turn to name, sl, path and ad.
    options.mapping = ImportMapping({"name", "sl", "path", "ad"});
    const ImportCheck check(options, {}, 4, Now);
    const ImportRow row = check.read(cells, 7);
    if (problem.isEmpty()) {
        QVERIFY2(row.ready(), qPrintable(row.problems.join(QLatin1Char(';'))));
    } else {
        QVERIFY(!row.ready());
        QVERIFY2(row.problems.join(QLatin1Char(';')).contains(problem),
                 qPrintable(row.problems.join(QLatin1Char(';'))));
    }
}

void TestImport::importAddsItemsCategoriesAndIndex()
{
    const qint64 old = m_fx->addCategory(QStringLiteral("瓷器"));
    QDir().mkpath(m_fx->dir.filePath(QStringLiteral("图")));
    writeFile(m_fx->dir.filePath(QStringLiteral("图/a.jpg")), "picture a");
    writeFile(m_csv, "\xEF\xBB\xBF藏品名称,藏品数量,所属分类,藏品附件\r\n"
                     "青花瓶,2,瓷器 > 青花,图/a.jpg\r\n"
                     "\"粉彩\"\"盘\"\"\",1,瓷器 > 青花 > 清代,\r\n"
                     "铜镜,x,铜器,\r\n");
    Collection collection;
    StoreError error;
    QVERIFY(collection.open(m_fx->dataPath, &error));
    QSignalSpy changed(&collection, &Collection::itemsChanged);
    QSignalSpy categories(&collection, &Collection::categoriesChanged);
    CsvReader reader(m_csv);
    const ImportRun::Summary summary = ImportRun::run(collection, reader, optionsFor(m_csv), Now);
    QVERIFY2(summary.ok(), qPrintable(summary.error));
    QCOMPARE(summary.added, 2);
    QCOMPARE(summary.refused, 1);
    // 瓷器 already exists, so only 青花 under it and 清代 under 青花 are new: 2 categories. The attachment
    // of the first row gives the one file.
    QCOMPARE(summary.categories, 2);
    QCOMPARE(summary.files, 1);
    QVERIFY(summary.refusals.constFirst().startsWith(QStringLiteral("第 4 行")));
    // Each signal fires once for the whole run, not once per row.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(categories.size(), 1);

    // The expected strings follow items(): 14 fields, with the three category names last.
    QCOMPARE(items(m_fx->dataPath),
             (QStringList{"青花瓶||2|||||||||瓷器|青花|", "粉彩\"盘\"||1|||||||||瓷器|青花|清代"}));
    // The old category is used, not made again.
    QCOMPARE(
        TestDatabase::scalar(m_fx->dataPath, "SELECT COUNT(*) FROM fl WHERE fname='瓷器'").toInt(),
        1);
    QCOMPARE(
        TestDatabase::scalar(m_fx->dataPath, "SELECT f1 FROM cp WHERE name='青花瓶'").toLongLong(),
        old);
    // The attachment is copied under the item's name, and the index finds the new items.
    const QString fj =
        TestDatabase::scalar(m_fx->dataPath, "SELECT fj FROM cp WHERE name='青花瓶'").toString();
    // fj holds one attachment as |folder\file|, where the folder comes from Now's year and month
    // and the copied file name ends in _a.jpg.
    QVERIFY2(fj.startsWith(QStringLiteral("|202612\\")) && fj.endsWith(QStringLiteral("_a.jpg|")),
             qPrintable(fj));
    // mid(1).chopped(1) strips the enclosing bars, and the backslash becomes a slash to locate the
    // copy under pics().
    QFile copied(m_fx->pics() + QLatin1Char('/') + fj.mid(1).chopped(1).replace('\\', '/'));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("picture a"));
    // A keyword search on field 2 finds only the item whose name contains 盘, which shows that the
    // imported rows were indexed.
    store::SearchCriteria criteria;
    criteria.keyword = QStringLiteral("盘");
    criteria.fieldIndex = 2;
    std::unique_ptr<RecordSet> found =
        store::SearchQuery::run(*collection.database(), criteria, &error, 100);
    QVERIFY(found);
    QCOMPARE(found->recordCount(), 1);
    // The index was built for the new rows in bulk, and its triggers are back.
    QCOMPARE(SearchIndex::state(*collection.database()), SearchIndex::State::Ready);
    QVERIFY2(SearchIndex::check(*collection.database(), &error), qPrintable(error.description()));
}

void TestImport::duplicates_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("updated");
    QTest::addColumn<int>("skipped");
    // The collection already has 旧瓶 with bh A1, and the file has A1, B2 and a second A1. Skip:
    // both A1 rows are skipped and only B2 is added. Update: both A1 rows update 旧瓶, so the last
    // one wins (新瓶二, 7) and zt keeps 好, since the file has no such column. Add: all three rows
    // become new items.
    QTest::newRow("skip") << int(ImportOptions::Duplicates::Skip)
                          << QStringList{"旧瓶|A1|5|好", "新盘|B2|1|"} << 1 << 0 << 2;
    QTest::newRow("update") << int(ImportOptions::Duplicates::Update)
                            << QStringList{"新瓶二|A1|7|好", "新盘|B2|1|"} << 1 << 2 << 0;
    QTest::newRow("add") << int(ImportOptions::Duplicates::Add)
                         << QStringList{"旧瓶|A1|5|好", "新瓶|A1|3|", "新盘|B2|1|", "新瓶二|A1|7|"}
                         << 3 << 0 << 0;
}

void TestImport::duplicates()
{
    QFETCH(int, mode);
    QFETCH(QStringList, after);
    QFETCH(int, added);
    QFETCH(int, updated);
    QFETCH(int, skipped);
    m_fx->addItem({{"name", "旧瓶"}, {"bh", "A1"}, {"sl", 5}, {"zt", "好"}});
    // The second A1 meets the first: the file's own repeats count too.
    writeFile(m_csv, "藏品名称,自定义编号,藏品数量\n新瓶,A1,3\n新盘,B2,1\n新瓶二,A1,7\n");
    Collection collection;
    StoreError error;
    QVERIFY(collection.open(m_fx->dataPath, &error));
    ImportOptions options = optionsFor(m_csv);
    options.duplicates = ImportOptions::Duplicates(mode);
    CsvReader preview(m_csv);
    // The preview runs on its own reader and must predict exactly what the run then reports.
    const ImportPreview p = ImportPreview::scan(preview, options, *collection.database());
    QCOMPARE(p.added, added);
    QCOMPARE(p.updated, updated);
    QCOMPARE(p.skipped, skipped);
    CsvReader reader(m_csv);
    const ImportRun::Summary summary = ImportRun::run(collection, reader, options, Now);
    QVERIFY2(summary.ok(), qPrintable(summary.error));
    QCOMPARE(summary.added, added);
    QCOMPARE(summary.updated, updated);
    QCOMPARE(summary.skipped, skipped);
    // Updated rows are indexed with their new texts, the old ones gone.
    QCOMPARE(SearchIndex::state(*collection.database()), SearchIndex::State::Ready);
    QVERIFY2(SearchIndex::check(*collection.database(), &error), qPrintable(error.description()));
    QStringList rows;
    for (const QString& row : items(m_fx->dataPath))
        rows << row.section(QLatin1Char('|'), 0, 3);
    QCOMPARE(rows, after);
}

void TestImport::unknownCategoryRefusedWhenNotMade()
{
    m_fx->addCategory(QStringLiteral("瓷器"));
    // With createCategories off, 甲 uses the existing category, 乙 names a category that does not
    // exist, and 丙 has a level 2 without a level 1. Both of the last two rows are refused.
    writeFile(m_csv, "藏品名称,1级分类,2级分类\n甲,瓷器,\n乙,玉器,\n丙,,青花\n");
    Collection collection;
    StoreError error;
    QVERIFY(collection.open(m_fx->dataPath, &error));
    ImportOptions options = optionsFor(m_csv);
    options.createCategories = false;
    CsvReader reader(m_csv);
    const ImportRun::Summary summary = ImportRun::run(collection, reader, options, Now);
    QCOMPARE(summary.added, 1);
    QCOMPARE(summary.refused, 2);
    QVERIFY2(summary.refusals.at(0).contains(QStringLiteral("分类“玉器”不存在")),
             qPrintable(summary.refusals.at(0)));
    QVERIFY2(summary.refusals.at(1).contains(QStringLiteral("没有填1级分类")),
             qPrintable(summary.refusals.at(1)));
    // Refused rows create no category, so fl still holds only the one made before the run.
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath, "SELECT COUNT(*) FROM fl").toInt(), 1);
}

void TestImport::previewAgreesWithTheImport()
{
    QByteArray csv = "名称,分类,数量\n";
    // Every row with i divisible by 7 gets a quantity of -1. From 0 to 449 that is 0, 7, up to
    // 448: 65 refused rows, which leaves 385 added. The paths 类0 to 类2, each with 子0 or 子1 under
    // it, give 3 + 6 new categories.
    for (int i = 0; i < 450; ++i)
        csv += QStringLiteral("藏品%1,类%2 > 子%3,%4\n")
                   .arg(i)
                   .arg(i % 3)
                   .arg(i % 2)
                   .arg(i % 7 == 0 ? QStringLiteral("-1") : QString::number(i))
                   .toUtf8();
    writeFile(m_csv, csv);
    Collection collection;
    StoreError error;
    QVERIFY(collection.open(m_fx->dataPath, &error));
    const ImportOptions options = optionsFor(m_csv);
    CsvReader first(m_csv);
    // With the last argument true, the scan stops after ShownRows rows and is marked incomplete.
    const ImportPreview quick = ImportPreview::scan(first, options, *collection.database(), true);
    QCOMPARE(quick.rows.size(), ImportPreview::ShownRows);
    QVERIFY(!quick.complete);
    QCOMPARE(quick.rows.at(0).newCategoryLevels, 2);
    // Row 3 is 类0 > 子1. 类0 is already planned by row 0, yet both levels still count as new,
    // because neither exists in the collection yet.
    QCOMPARE(quick.rows.at(3).newCategoryLevels, 2); // planned, still new to the collection
    CsvReader all(m_csv);
    const ImportPreview whole = ImportPreview::scan(all, options, *collection.database());
    QVERIFY(whole.complete);
    QCOMPARE(whole.total, 450);
    QCOMPARE(whole.refused, 65);
    QCOMPARE(whole.newCategories.size(), 3 + 6);
    CsvReader reader(m_csv);
    const ImportRun::Summary summary = ImportRun::run(collection, reader, options, Now);
    QCOMPARE(summary.added, whole.ready);
    QCOMPARE(summary.refused, whole.refused);
    QCOMPARE(summary.categories, whole.newCategories.size());
    // Nothing was written by the previews.
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath, "SELECT COUNT(*) FROM cp").toInt(), 385);
}

void TestImport::failureOrCancelLeavesNothing_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("message");
    // Both rows copy a.bin and create categories, so a failure after them has writes to undo.
    const QByteArray good = "藏品名称,所属分类,藏品附件\n甲,新类,a.bin\n乙,新类 > 子,a.bin\n";
    QTest::newRow("cancelled") << good << true << QString();
    QTest::newRow("unterminated quote at the end") << good + "丙,\"新类\n"
                                                   << false << QStringLiteral("引号");
    // Bytes that are not UTF-8 at the end, read with UTF-8 forced by the reader options below,
    // fail only after the good rows.
    QTest::newRow("bad bytes at the end") << good + "\xff\xfe\xfd,x\n"
                                          << false << QStringLiteral("编码");
}

void TestImport::failureOrCancelLeavesNothing()
{
    QFETCH(QByteArray, csv);
    QFETCH(bool, cancel);
    QFETCH(QString, message);
    m_fx->addItem({{"name", "旧"}});
    // A 300000-byte attachment, so copies are large enough to leave traces in pics() if the run
    // did not remove them.
    writeFile(m_fx->dir.filePath(QStringLiteral("a.bin")), QByteArray(300000, 'x'));
    writeFile(m_csv, csv);
    const auto before = fingerprint({m_fx->pics()});
    const QStringList itemsBefore = items(m_fx->dataPath);
    Collection collection;
    StoreError error;
    QVERIFY(collection.open(m_fx->dataPath, &error));
    QSignalSpy changed(&collection, &Collection::itemsChanged);
    CsvReader::Options readerOptions;
    readerOptions.encoding = TextEncoding::Kind::Utf8;
    CsvReader reader(m_csv, readerOptions);
    ImportOptions options = optionsFor(m_csv);
    int calls = 0;
    const ImportRun::Summary summary =
        ImportRun::run(collection, reader, options, Now, false, [&](const ImportRun::Progress& p) {
            ++calls;
            // Returning false asks the run to stop. In the cancel case that happens once at least
            // one attachment has been copied.
            return !(cancel && p.files >= 1);
        });
    QVERIFY(!summary.ok());
    if (cancel) {
        QCOMPARE(summary.status, ImportRun::Summary::Status::Cancelled);
    } else {
        QCOMPARE(summary.status, ImportRun::Summary::Status::Failed);
        QVERIFY2(summary.error.contains(message), qPrintable(summary.error));
    }
    QCOMPARE(changed.size(), 0);
    QCOMPARE(SearchIndex::state(*collection.database()), SearchIndex::State::Ready);
    // The collection is closed before items() opens the data file on its own.
    collection.close();
    QCOMPARE(items(m_fx->dataPath), itemsBefore);
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath, "SELECT COUNT(*) FROM fl").toInt(), 0);
    // No copied file is left, staged or placed.
    auto after = fingerprint({m_fx->pics()});
    // Directory entries are dropped from both fingerprints, so only files are compared and folders
    // left behind do not count.
    for (auto it = after.begin(); it != after.end();) {
        it = it.value() == "<dir>" ? after.erase(it) : std::next(it);
    }
    auto beforeFiles = before;
    for (auto it = beforeFiles.begin(); it != beforeFiles.end();) {
        it = it.value() == "<dir>" ? beforeFiles.erase(it) : std::next(it);
    }
    QCOMPARE(after, beforeFiles);
}

void TestImport::fullDiskDuringCopyLeavesNothing()
{
    // A filesystem of 512 KiB holds the collection, so copying the 2 MiB attachment runs out of
    // space partway through.
    SmallDisk disk(512 * 1024);
    if (!disk.active())
        QSKIP("needs a small tmpfs (root)");
    const QString dataPath = disk.filePath(QStringLiteral("coll.dat"));
    QVERIFY(TestDatabase::create(dataPath));
    writeFile(m_fx->dir.filePath(QStringLiteral("big.bin")), QByteArray(2 * 1024 * 1024, 'b'));
    writeFile(m_csv, "藏品名称,藏品附件\n甲,big.bin\n");
    Collection collection;
    StoreError error;
    QVERIFY(collection.open(dataPath, &error));
    CsvReader reader(m_csv);
    const ImportRun::Summary summary = ImportRun::run(collection, reader, optionsFor(m_csv), Now);
    QCOMPARE(summary.status, ImportRun::Summary::Status::Failed);
    QVERIFY2(summary.error.contains(QStringLiteral("附件")), qPrintable(summary.error));
    QCOMPARE(TestDatabase::scalar(dataPath, "SELECT COUNT(*) FROM cp").toInt(), 0);
    // After the failure, the collection's .pics folder may keep directories but no file.
    const auto left = fingerprint({dataPath + QStringLiteral(".pics")});
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        QVERIFY2(it.value() == "<dir>", qPrintable(it.key()));
}

void TestImport::lockedCollectionTakesNothing()
{
    writeFile(m_csv, "藏品名称,所属分类\n甲,新类\n");
    Collection collection;
    StoreError error;
    QVERIFY(collection.open(m_fx->dataPath, &error));
    // Another program is writing.
    sqlite3* other = nullptr;
    // A second SQLite connection takes the write lock with BEGIN IMMEDIATE, so the run cannot
    // write. The lock is rolled back and closed before any check, so a failing check cannot leave
    // it held.
    QCOMPARE(sqlite3_open(m_fx->dataPath.toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    CsvReader reader(m_csv);
    const ImportRun::Summary summary = ImportRun::run(collection, reader, optionsFor(m_csv), Now);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(summary.status, ImportRun::Summary::Status::Failed);
    // The summary text must tell the user that nothing was changed.
    QVERIFY2(summary.text(m_csv).contains(QStringLiteral("没有任何改变")),
             qPrintable(summary.text(m_csv)));
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath, "SELECT COUNT(*) FROM cp").toInt(), 0);
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath, "SELECT COUNT(*) FROM fl").toInt(), 0);
}

void TestImport::workbookCellsStayAsTyped()
{
    const QString book = m_fx->dir.filePath(QStringLiteral("藏品.xlsx"));
    QVERIFY(XlsxFixture::writeWorkbook(
        book, {{QStringLiteral("说明"), {{"随便写的"}}},
               {QStringLiteral("藏品"),
                {{"藏品名称", "自定义编号", "藏品数量", "估计价值", "藏品详细描述备注等"},
                 {"印章", "007", "#n:12", "+86 138 0000 0000", "12345678901234567890"},
                 {"=SUM(A1)", "2026-01-02", "#n:3", "", ""}}}}));
    Collection collection;
    StoreError error;
    QVERIFY(collection.open(m_fx->dataPath, &error));
    // The options choose the second sheet, whose rows are the ones checked below, and the notes
    // sheet before it is ignored.
    std::unique_ptr<TableSource> source = ImportSources::make(book, {{}, 1});
    TableError tableError;
    QVERIFY2(source->open(&tableError), qPrintable(tableError.description()));
    ImportOptions options;
    options.mapping = ImportMapping::guess(source->header());
    const ImportRun::Summary summary = ImportRun::run(collection, *source, options, Now);
    QVERIFY2(summary.ok() && summary.added == 2, qPrintable(summary.text(book)));
    // Cells come in as text exactly as typed: the leading zeros of 007, the phone number and the
    // 20-digit number are kept, formula-like text is stored literally, and the date stays a
    // string.
    QCOMPARE(TestDatabase::scalar(m_fx->dataPath,
                                  "SELECT group_concat(name || '/' || bh || '/' || sl || '/' || jz "
                                  "|| '/' || xx, ';') FROM cp ORDER BY id")
                 .toString(),
             QStringLiteral("印章/007/12/+86 138 0000 0000/12345678901234567890;"
                            "=SUM(A1)/2026-01-02/3//"));
}

void TestImport::exportThenImportGivesTheSameCollection()
{
    const qint64 a = m_fx->addCategory(QStringLiteral("钱币"));
    const qint64 b = m_fx->addCategory(QStringLiteral("铜钱"), a);
    const qint64 c = m_fx->addCategory(QStringLiteral("唐"), a, b);
    const QString pic = m_fx->addPicture(QStringLiteral("202601"), QStringLiteral("1_开元.jpg"),
                                         QSize(40, 30), Qt::red);
    // Values that start with =, +, @ or - would run as formulas in a spreadsheet, and the two
    // apostrophe cases test how an existing apostrophe is treated.
    m_fx->addItem({{"name", "开元通宝"},
                   {"bh", "007"},
                   {"sl", 3},
                   {"zt", "=1+1"},
                   {"xx", "第一行\n第二行，有\"引号\""},
                   {"jz", "+86 10"},
                   {"f1", a},
                   {"f2", b},
                   {"f3", c},
                   {"fj", QStringLiteral("|%1|").arg(pic)}});
    m_fx->addItem({{"name", "铜镜"},
                   {"sl", 1},
                   {"gd", "汉代"},
                   {"cz", "'=已有撇号"},
                   {"pj", "@品相"},
                   {"cc", "'普通撇号"},
                   {"zl", "-5 克"},
                   {"f1", a}});
    m_fx->addItem({{"name", "无分类"}, {"sl", 0}});

    // The CSV is written beside the collection, as a user keeps them.
    const QString csv = m_fx->dir.filePath(QStringLiteral("导出.csv"));
    {
        Collection source;
        StoreError error;
        QVERIFY(source.open(m_fx->dataPath, &error));
        QVERIFY(
            CsvExport::write(*source.database(), ExportSelection::wholeCollection(), csv).done());
    }
    {
        // Opened in a spreadsheet, no cell runs as a formula.
        QFile written(csv);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        // Formula-like cells get a leading apostrophe. A value that already starts with an
        // apostrophe gets another only when the rest is formula-like, so '普通撇号 is written
        // unchanged while '=已有撇号 gains a second one.
        for (const char* cell :
             {",'=1+1,", ",'+86 10,", ",''=已有撇号,", ",'@品相,", ",'-5 克,", ",'普通撇号,"})
            QVERIFY2(text.contains(QString::fromUtf8(cell)), cell);
    }
    QTemporaryDir other;
    const QString target = other.filePath(QStringLiteral("new.dat"));
    QVERIFY(TestDatabase::create(target));
    Collection collection;
    StoreError error;
    QVERIFY(collection.open(target, &error));
    CsvReader reader(csv);
    const ImportRun::Summary summary = ImportRun::run(collection, reader, optionsFor(csv), Now);
    QVERIFY2(summary.ok(), qPrintable(summary.text(csv)));
    QCOMPARE(summary.refused, 0);
    QCOMPARE(summary.files, 1);
    collection.close();

    // Equal item lists show that import removed exactly the apostrophes that export added, and
    // rebuilt the category tree by name.
    QCOMPARE(items(target), items(m_fx->dataPath));
    // The ad and ud dates, and each category's name with whether fis1 and fis2 are above zero,
    // must also survive the round trip.
    for (const char* sql : {"SELECT group_concat(ad || '/' || ud, ';') FROM cp ORDER BY id",
                            "SELECT group_concat(fname || ':' || (fis1 > 0) || (fis2 > 0), ';') "
                            "FROM fl ORDER BY id"})
        QCOMPARE(TestDatabase::scalar(target, QLatin1String(sql)),
                 TestDatabase::scalar(m_fx->dataPath, QLatin1String(sql)));
    // The picture came along, byte for byte.
    const QString fj = TestDatabase::scalar(target, "SELECT fj FROM cp WHERE bh='007'").toString();
    // The copy sits in the new collection's own .pics folder, at the path its fj names.
    QFile copy(target + QStringLiteral(".pics/") + fj.mid(1).chopped(1).replace('\\', '/'));
    QFile original(m_fx->pics() + QStringLiteral("/202601/1_开元.jpg"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), original.readAll());
}

XIULAN_TEST_MAIN(TestImport)
#include "tst_import.moc"
