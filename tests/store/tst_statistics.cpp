/*
 * Checks the per-group totals that ItemStatistics::read gives over a small collection, and how jz
 * text is turned into fen. Before each test function, init builds a fresh fixture of six items,
 * one then marked deleted. lines() flattens each group into a row of text so a whole result
 * compares in one QCOMPARE. The data-driven tests pair each Grouping with its expected rows,
 * valueRule swaps in a single item and reads its one State row, and the rest cover search scopes,
 * the unreadable-value list and captions.
 */
#include "ExchangeFixture.h"
#include "TestMain.h"

#include "store/database/Database.h"
#include "store/search/ItemStatistics.h"

#include <QTest>

using store::ItemStatistics;
using Grouping = ItemStatistics::Grouping;

// name, items, quantity, value in fen, unreadable values
using Line = QStringList;
// Lets Grouping be a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(Grouping)

class TestStatistics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void groupings_data();
    void groupings();
    void valueRule_data();
    void valueRule();
    void currentResults();
    void captionsAndText();

private:
    // A null scope means the whole collection; a failed read is only logged, so the caller's
    // comparison reports it as a mismatch.
    QList<Line> lines(Grouping grouping, const store::SearchCriteria* scope = nullptr);
    std::unique_ptr<ExchangeFixture> m_fx;
    std::unique_ptr<Database> m_db;
};

void TestStatistics::init()
{
    m_fx = std::make_unique<ExchangeFixture>();
    QVERIFY(m_fx->create());
    const qint64 porcelain = m_fx->addCategory(QStringLiteral("瓷器"));
    const qint64 jade = m_fx->addCategory(QStringLiteral("玉器"));
    const qint64 bowls = m_fx->addCategory(QStringLiteral("碗"), porcelain);
    m_fx->addItem({{"name", "青花碗"},
                   {"f1", porcelain},
                   {"f2", bowls},
                   {"sl", 2},
                   {"zt", "在藏"},
                   {"cz", "瓷"},
                   {"jz", "1,200 元"}});
    m_fx->addItem({{"name", "青花盘"},
                   {"f1", porcelain},
                   {"sl", 3},
                   {"zt", "在藏"},
                   {"cz", "瓷"},
                   {"jz", "约500"}});
    m_fx->addItem({{"name", "玉佩"}, {"f1", jade}, {"sl", 1}, {"zt", ""}, {"jz", ""}});
    m_fx->addItem({{"name", "玉镯"}, {"f1", jade}, {"sl", 4}, {"zt", "售出"}, {"jz", "abc"}});
    m_fx->addItem({{"name", "铜镜"}, {"sl", 1}, {"zt", "在藏"}, {"gd", "唐"}, {"jz", "35.5"}});
    // Its quantity of 7 and jz of 100 appear in no expected row, which is how deleted items are
    // seen to be left out: with it, 在藏 would count 4 items and quantity 13 instead of 3 and 6.
    const qint64 gone = m_fx->addItem({{"name", "已删"}, {"sl", 7}, {"zt", "在藏"}, {"jz", "100"}});
    QVERIFY(TestDatabase::exec(m_fx->dataPath, QStringLiteral("UPDATE cp SET del=1 WHERE id=?"),
                               {gone}));
    StoreError error;
    m_db = Database::open(m_fx->dataPath, &error);
    QVERIFY2(m_db, qPrintable(error.description()));
}

QList<Line> TestStatistics::lines(Grouping grouping, const store::SearchCriteria* scope)
{
    QList<ItemStatistics::Group> groups;
    StoreError error;
    if (!ItemStatistics::read(*m_db, grouping, scope, &groups, &error))
        qWarning() << error.description();
    QList<Line> out;
    for (const ItemStatistics::Group& g : groups)
        out << Line{g.name, QString::number(g.items), QString::number(g.quantity),
                    QString::number(g.valueFen), QString::number(g.unreadable)};
    return out;
}

void TestStatistics::groupings_data()
{
    QTest::addColumn<Grouping>("grouping");
    QTest::addColumn<QList<Line>>("expected");
    // 瓷器 sums 青花碗 and 青花盘: quantity 2+3 = 5, fen 120000 from "1,200 元" alone, while "约500" counts
    // as one unreadable; 玉器 has 0 fen because "" adds nothing and "abc" is unreadable.
    QTest::newRow("1级分类") << Grouping::Level1
                             << QList<Line>{{"玉器", "2", "5", "0", "1"},
                                            {"瓷器", "2", "5", "120000", "1"},
                                            {"（未分类）", "1", "1", "3550", "0"}};
    // Only 青花碗 has a second level, so the other four living items fall under （未分类）: quantity
    // 3+1+4+1 = 9, fen 3550 from "35.5".
    QTest::newRow("2级分类") << Grouping::Level2
                             << QList<Line>{{"（未分类）", "4", "9", "3550", "2"},
                                            {"碗", "1", "2", "120000", "0"}};
    // No item has a third level, so every living item lands in one group: 120000 + 3550 = 123550
    // fen.
    QTest::newRow("3级分类") << Grouping::Level3
                             << QList<Line>{{"（未分类）", "5", "11", "123550", "2"}};
    // The empty zt of 玉佩 is shown as （未填写）, not the （未分类） used for categories.
    QTest::newRow("藏品状态") << Grouping::State
                              << QList<Line>{{"在藏", "3", "6", "123550", "1"},
                                             {"售出", "1", "4", "0", "1"},
                                             {"（未填写）", "1", "1", "0", "0"}};
    QTest::newRow("国别年代") << Grouping::Period
                              << QList<Line>{{"（未填写）", "4", "10", "120000", "2"},
                                             {"唐", "1", "1", "3550", "0"}};
    QTest::newRow("材质") << Grouping::Material
                          << QList<Line>{{"（未填写）", "3", "6", "3550", "1"},
                                         {"瓷", "2", "5", "120000", "1"}};
}

void TestStatistics::groupings()
{
    QFETCH(Grouping, grouping);
    QFETCH(QList<Line>, expected);
    QCOMPARE(lines(grouping), expected);
}

void TestStatistics::valueRule_data()
{
    QTest::addColumn<QString>("jz");
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<qint64>("unreadable");
    // Amounts are in fen, so "0.05" gives 5 and thirteen digits are multiplied by 100; fourteen
    // digits, a third decimal, a sign, a misplaced comma or text with no number count as
    // unreadable, and empty or blank text as neither.
    QTest::newRow("thousands and 元") << "1,200 元" << qint64(120000) << qint64(0);
    QTest::newRow("blanks around") << " 1200元 " << qint64(120000) << qint64(0);
    QTest::newRow("two decimals") << "12,345,678.90" << qint64(1234567890) << qint64(0);
    QTest::newRow("fen") << "0.05" << qint64(5) << qint64(0);
    QTest::newRow("thirteen digits") << "1234567890123" << qint64(123456789012300) << qint64(0);
    QTest::newRow("empty") << "" << qint64(0) << qint64(0);
    QTest::newRow("blank") << "   " << qint64(0) << qint64(0);
    QTest::newRow("about") << "约500" << qint64(0) << qint64(1);
    QTest::newRow("words") << "abc" << qint64(0) << qint64(1);
    QTest::newRow("misplaced comma") << "1,2345" << qint64(0) << qint64(1);
    QTest::newRow("three decimals") << "1.234" << qint64(0) << qint64(1);
    QTest::newRow("bare point") << "5." << qint64(0) << qint64(1);
    QTest::newRow("negative") << "-5" << qint64(0) << qint64(1);
    QTest::newRow("fourteen digits") << "12345678901234" << qint64(0) << qint64(1);
    QTest::newRow("only 元") << "元" << qint64(0) << qint64(1);
}

void TestStatistics::valueRule()
{
    QFETCH(QString, jz);
    QFETCH(qint64, fen);
    QFETCH(qint64, unreadable);
    // Removes every fixture item, the deleted one too, so the single State row describes only the
    // item added next.
    QVERIFY(TestDatabase::exec(m_fx->dataPath, QStringLiteral("DELETE FROM cp")));
    m_fx->addItem({{"jz", jz}, {"zt", "在藏"}});
    QCOMPARE(lines(Grouping::State),
             (QList<Line>{{"在藏", "1", "1", QString::number(fen), QString::number(unreadable)}}));
}

void TestStatistics::currentResults()
{
    store::SearchCriteria criteria;
    criteria.fieldIndex = 2; // 藏品名称
    criteria.keyword = QStringLiteral("青花");
    // The keyword leaves only 青花碗 and 青花盘, so 瓷器 is the only group, with its unscoped totals.
    QCOMPARE(lines(Grouping::Level1, &criteria), (QList<Line>{{"瓷器", "2", "5", "120000", "1"}}));

    QList<ItemStatistics::UnreadableValue> values;
    StoreError error;
    QVERIFY(ItemStatistics::unreadable(*m_db, &criteria, &values, &error));
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.at(0).name, QStringLiteral("青花盘"));
    QCOMPARE(values.at(0).value, QStringLiteral("约500"));

    QVERIFY(ItemStatistics::unreadable(*m_db, nullptr, &values, &error));
    QStringList names;
    for (const auto& v : values)
        names << v.name;
    QCOMPARE(names, (QStringList{"青花盘", "玉镯"}));

    criteria = {};
    criteria.f1 = 99; // no such category
    // A scope that matches nothing gives no groups at all, not a row of zeros.
    QCOMPARE(lines(Grouping::State, &criteria), QList<Line>());
}

void TestStatistics::captionsAndText()
{
    QStringList captions;
    for (const Grouping g : ItemStatistics::groupings())
        captions << ItemStatistics::caption(g);
    QCOMPARE(captions, (QStringList{"1级分类", "2级分类", "3级分类", "藏品状态", "国别年代",
                                    "品相等级", "材质"}));
    QCOMPARE(ItemStatistics::byCaption(QStringLiteral("材质")), Grouping::Material);
    QVERIFY(!ItemStatistics::byCaption(QStringLiteral("藏品名称")));
    // Fen are written as yuan without trailing zeros: 123550 becomes 1235.5 and 120000 becomes
    // 1200, while 5 keeps both decimals.
    QCOMPARE(ItemStatistics::valueText(123550), QStringLiteral("1235.5"));
    QCOMPARE(ItemStatistics::valueText(120000), QStringLiteral("1200"));
    QCOMPARE(ItemStatistics::valueText(5), QStringLiteral("0.05"));
}

XIULAN_TEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
