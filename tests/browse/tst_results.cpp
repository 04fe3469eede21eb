/*
 * Tests the result on show on the browse page through an ItemViewController and a SearchController
 * built by hand on the page's widgets, over three items in two categories. init connects the
 * search's view-reset request to the view's reset0, fills the field, sort and category lists, and
 * resets the view, so each test starts from a cleared view and runs a search by clicking
 * XPButton99. The tests then change the collection through the owners, either in a write
 * transaction or through the writer, and check that the shared SearchResults runs again exactly
 * once, keeping or moving the row on show. Choosing another first-level category is expected to
 * withdraw the result.
 */
#include "Owners.h"
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "browse/BrowsePage.h"
#include "browse/ItemViewController.h"
#include "browse/SearchController.h"
#include "store/collection/CollectionWrite.h"
#include "store/collection/CollectionWriter.h"
#include "store/database/ItemTable.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// The result on show and the handlers of the browse page, built alone with
// their owners and the page's widgets: no main window.
class TestResults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void searchShowsTheLastItem();
    void itemsChangedRunsTheResultAgain_data();
    void itemsChangedRunsTheResultAgain();
    void stepsWrapAround();
    void otherCategoryWithdrawsTheResult();

private:
    QLineEdit* edit(const char* name) const
    {
        return m_page->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    QLabel* label(const char* name) const
    {
        return m_page->findChild<QLabel*>(QString::fromLatin1(name));
    }
    void click(const char* name) const
    {
        m_page->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
    }
    void rename(qint64 id, const QString& name);

    std::unique_ptr<TestHarness> m_h;
    // Handlers keep a reference to their services.
    Services m_services;
    // Holds the collection, results and mode that both handlers are given, so their views of the
    // result stay the same.
    std::unique_ptr<Owners> m_owners;
    std::unique_ptr<BrowsePage> m_page;
    // Insertion order: indexes 0 and 2 are in the first category, index 1 in the second.
    QList<qint64> m_ids;
    qint64 m_coins = 0;
    qint64 m_stamps = 0;
};

void TestResults::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_coins = m_h->addCategory(QStringLiteral("钱币"));
    m_stamps = m_h->addCategory(QStringLiteral("邮票"));
    // With the id sort chosen below, the third item is the last row and therefore the one a search
    // shows first.
    m_ids = {m_h->addItem(QStringLiteral("开元通宝"), 1, m_coins),
             m_h->addItem(QStringLiteral("猴票"), 1, m_stamps),
             m_h->addItem(QStringLiteral("袁大头"), 1, m_coins)};
    m_services = m_h->services();
    m_owners = std::make_unique<Owners>();
    QVERIFY(m_owners->open(m_h->defaultDataPath()));
    m_page = std::make_unique<BrowsePage>();
    Owners& o = *m_owners;
    const BrowseUi& ui = m_page->ui();
    auto* title = new QLabel(m_page.get());
    auto* view = new ItemViewController(m_services, o.collection, o.results, o.mode, ui, title,
                                        m_page.get(), m_page.get());
    auto* search =
        new SearchController(m_services, o.collection, o.results, o.mode, ui.search, ui.item,
                             ui.commands.searchButton, m_page.get(), m_page.get());
    // The search asks for a view reset only through this signal; with no main window it has to be
    // wired here or the request would reach nothing.
    connect(search, &SearchController::viewResetRequested, view, &ItemViewController::reset0);
    // With id as the sort column, row order follows insertion order, which every expected name and
    // position here relies on.
    search->fillFieldAndSortLists(QStringLiteral("id"));
    search->fillCategoryLists();
    // Clears the view so no test starts with a result on show.
    view->reset0();
}

void TestResults::cleanup()
{
    VERIFY_BOXES(*m_h);
    m_page.reset();
    m_owners.reset();
}

// Loads the item, changes its name and updates it in one write transaction, marks the id as
// changed, then commits; itemsChangedRunsTheResultAgain expects exactly one rerun of the result
// after this commit.
void TestResults::rename(qint64 id, const QString& name)
{
    CollectionWrite write(m_owners->collection);
    Item item;
    StoreError error;
    QVERIFY(ItemTable::load(write.db(), id, &item, &error));
    item.name = name;
    QVERIFY(ItemTable::update(write.db(), item, &error));
    write.itemChanged(id);
    QVERIFY(write.commit(&error));
}

void TestResults::searchShowsTheLastItem()
{
    click("XPButton99");
    QCOMPARE(edit("Text2")->text(), QStringLiteral("袁大头"));
    QCOMPARE(edit("Text14")->text(), QStringLiteral("钱币"));
    // No category is chosen, so all three items match; the last row is shown, giving a count of 3
    // at position 3.
    QCOMPARE(label("Label8")->text(), QStringLiteral("3"));
    QCOMPARE(label("Label10")->text(), QStringLiteral("3"));
    QCOMPARE(m_owners->mode.kind(), EditMode::Browsing);
}

void TestResults::itemsChangedRunsTheResultAgain_data()
{
    QTest::addColumn<int>("changed");      // index in m_ids, renamed
    QTest::addColumn<int>("deleted");      // index in m_ids, or -1
    QTest::addColumn<QString>("shown");    // name on show afterwards
    QTest::addColumn<QString>("position"); // Label10
    QTest::addColumn<QString>("count");    // Label8
    // The first item is on show when the collection changes.
    QTest::newRow("the item shown changed") << 0 << -1 << "乾元重宝"
                                            << "1"
                                            << "3";
    // Renaming an item that is not on show still reruns the result once, but the row on show stays
    // at 1.
    QTest::newRow("another item changed") << 1 << -1 << "开元通宝"
                                          << "1"
                                          << "3";
    // Removing the middle item leaves the first on show at position 1, with the count down to 2.
    QTest::newRow("another item deleted") << -1 << 1 << "开元通宝"
                                          << "1"
                                          << "2";
    // What no longer matches leaves the result: the last row is shown, as a new search does.
    QTest::newRow("the item shown deleted") << -1 << 0 << "袁大头"
                                            << "2"
                                            << "2";
}

void TestResults::itemsChangedRunsTheResultAgain()
{
    QFETCH(int, changed);
    QFETCH(int, deleted);
    QFETCH(QString, shown);
    QFETCH(QString, position);
    QFETCH(QString, count);
    click("XPButton99");
    click("XPButton3"); // wraps to the first
    QCOMPARE(edit("Text2")->text(), QStringLiteral("开元通宝"));
    // Started after the search and the step, so it counts only the rerun caused by the change
    // below.
    QSignalSpy results(&m_owners->results, &SearchResults::resultsChanged);

    if (changed >= 0)
        rename(m_ids.at(changed), QStringLiteral("乾元重宝"));
    // removeItem takes an empty second argument here; only its ok flag is checked.
    if (deleted >= 0)
        QVERIFY(m_owners->collection.writer().removeItem(m_ids.at(deleted), {}).ok);
    // Exactly one rerun per change, whether it came from a rename commit or a removal.
    QCOMPARE(results.count(), 1);
    QCOMPARE(edit("Text2")->text(), shown);
    QCOMPARE(label("Label10")->text(), position);
    QCOMPARE(label("Label8")->text(), count);
}

void TestResults::stepsWrapAround()
{
    click("XPButton99");
    // From position 3 of 3, next wraps to 1; previous from 1 then wraps back to 3.
    click("XPButton3");
    QCOMPARE(label("Label10")->text(), QStringLiteral("1"));
    click("XPButton1");
    QCOMPARE(label("Label10")->text(), QStringLiteral("3"));
    QCOMPARE(edit("Text2")->text(), QStringLiteral("袁大头"));
}

void TestResults::otherCategoryWithdrawsTheResult()
{
    click("XPButton99");
    QVERIFY(m_owners->results.isShown());
    auto* level1 = m_page->findChild<QComboBox*>(QStringLiteral("Combo1"));
    // Picking a first-level category while a result is on show withdraws it: the name is cleared
    // and the count reads '-'.
    level1->setCurrentIndex(level1->findText(QStringLiteral("邮票")));
    QVERIFY(!m_owners->results.isShown());
    QCOMPARE(edit("Text2")->text(), QString());
    QCOMPARE(label("Label8")->text(), QStringLiteral("-"));
    // The next search uses the chosen category as its first-level criterion, so only the one item
    // in it is found.
    click("XPButton99");
    QCOMPARE(edit("Text2")->text(), QStringLiteral("猴票"));
    QCOMPARE(m_owners->results.criteria().f1, m_stamps);
}

XIULAN_TEST_MAIN(TestResults)
#include "tst_results.moc"
