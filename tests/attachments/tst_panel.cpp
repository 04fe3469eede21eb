/*
 * Builds an AttachmentController on the browse page's own widgets, over a fresh default database
 * and opened owners, and checks it only through the widgets it drives. init creates the harness,
 * the owners and the page in that order, hands the controller the owners' collection, mode and
 * gate, then sets browsing mode and shows the page. cleanup checks the harness's boxes before
 * anything is torn down, then resets the page before the owners it was built on.
 */
#include "Owners.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "attachments/AttachmentController.h"
#include "browse/BrowsePage.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTest>

// The attachment panel built alone with its owners and the browse page's
// widgets: it lists what the item on show names and offers add and remove
// only while an item is edited.
class TestAttachmentPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listsTheEntriesAndSelectsTheLast();
    void editIconsFollowTheMode();

private:
    // Recreated in init for every test function, so each test gets its own database.
    std::unique_ptr<TestHarness> m_h;
    Services m_services;
    std::unique_ptr<Owners> m_owners;
    std::unique_ptr<BrowsePage> m_page;
    // Created with the page as its last constructor argument; cleanup never deletes it directly.
    AttachmentController* m_panel = nullptr;
};

void TestAttachmentPanel::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_services = m_h->services();
    m_owners = std::make_unique<Owners>();
    QVERIFY(m_owners->open(m_h->defaultDataPath()));
    m_page = std::make_unique<BrowsePage>();
    const BrowseUi& ui = m_page->ui();
    m_panel = new AttachmentController(m_services, m_owners->collection, m_owners->mode,
                                       m_owners->gate, ui.attach, ui.commands, m_page.get());
    // Browsing is the mode in which editIconsFollowTheMode expects the add icon to start hidden.
    m_owners->mode.set(EditMode::Browsing);
    // isVisible is only true when the widget's window is shown, so the icon checks need the page
    // shown.
    m_page->show();
}

void TestAttachmentPanel::cleanup()
{
    VERIFY_BOXES(*m_h);
    m_page.reset();
    m_owners.reset();
}

void TestAttachmentPanel::listsTheEntriesAndSelectsTheLast()
{
    auto* list = m_page->findChild<QListWidget*>(QStringLiteral("List1"));
    // The month folder matches the folder part of each entry passed to listPics below.
    const QString month = m_owners->collection.attachmentFolder() + QStringLiteral("/202612");
    QVERIFY(QDir().mkpath(month));
    // The files are created empty; the listing is checked by name only.
    for (const char* name : {"1_a.jpg", "1_b.pdf"}) {
        QFile file(month + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Entries are wrapped in '|' with a backslash before the file name; each is listed as written,
    // and the last one, row 1 of rows 0 and 1, ends up current.
    m_panel->listPics(QStringLiteral("|202612\\1_a.jpg||202612\\1_b.pdf|"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("202612\\1_a.jpg"));
    QCOMPARE(list->currentRow(), 1);
    // A lone separator names nothing, so the list is emptied.
    m_panel->listPics(QStringLiteral("|"));
    QCOMPARE(list->count(), 0);
}

void TestAttachmentPanel::editIconsFollowTheMode()
{
    auto* add = m_page->findChild<QLabel*>(QStringLiteral("Image1"));
    auto* remove = m_page->findChild<QLabel*>(QStringLiteral("Image2"));
    QVERIFY(!add->isVisible());
    // Modifying takes an item id, 7 here; both icons show while it lasts and hide again on
    // browsing.
    m_owners->mode.set(EditMode::Modifying, 7);
    QVERIFY(add->isVisible());
    QVERIFY(remove->isVisible());
    m_owners->mode.set(EditMode::Browsing);
    QVERIFY(!add->isVisible());
    QVERIFY(!remove->isVisible());
}

XIULAN_TEST_MAIN(TestAttachmentPanel)
#include "tst_panel.moc"
