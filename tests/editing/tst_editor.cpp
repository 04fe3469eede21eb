/*
 * Builds the EditController without a main window, only with the Owners objects (collection,
 * results, mode, gate), a BrowsePage that supplies the widgets and a SearchController that fills
 * the category combos, and checks what the editor announces when it saves. init opens Owners on
 * the same data file the harness created and filled, so rows written by the editor are visible to
 * the harness helpers such as itemCount. The editor's entryRequested is connected to the search's
 * selectEntry, as a window would. The tests call add and save directly and script the confirmation
 * dialogs through the harness. The last test joins a DictionaryEditor on a bare SettingsPage with
 * a DictionaryPickList to follow a saved dictionary into the pick list.
 */
#include "EditFixture.h"
#include "Owners.h"
#include "TestMain.h"

#include "app/SettingsPage.h"
#include "browse/BrowsePage.h"
#include "browse/SearchController.h"
#include "editing/DictionaryEditor.h"
#include "editing/DictionaryPickList.h"
#include "editing/EditController.h"
#include "store/database/Database.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

using namespace EditFixture;

// The editor and the dictionary built alone with their owners and their
// pages' widgets: no main window.
class TestEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void addIsAnnouncedOnceAfterTheSave();
    void refusedSaveAnnouncesNothingAndKeepsThePanel();
    void savedDictionaryReachesThePickList();

private:
    // Widgets are looked up by object name under the browse page, since there is no window to ask.
    template <typename T> T* find(const char* name) const
    {
        return m_browse->findChild<T*>(QString::fromLatin1(name));
    }
    void startAdding();

    // Still needed for the database file, the scripted dialogs and the row helpers.
    std::unique_ptr<TestHarness> m_h;
    // Handlers keep a reference to their services.
    Services m_services;
    // Opened in init on the harness's data file; it holds the collection, results, mode and gate
    // the controllers are built on.
    std::unique_ptr<Owners> m_owners;
    // Parent of the title label and of both controllers created in init.
    std::unique_ptr<BrowsePage> m_browse;
    Catalog m_c;
    // Set in init; the tests call add and save on it directly.
    EditController* m_editor = nullptr;
};

void TestEditor::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    m_c = fill(*m_h);
    m_services = m_h->services();
    m_owners = std::make_unique<Owners>();
    Owners& o = *m_owners;
    QVERIFY(o.open(m_h->defaultDataPath()));
    m_browse = std::make_unique<BrowsePage>();
    const BrowseUi& ui = m_browse->ui();
    auto* title = new QLabel(m_browse.get());
    // The search bar fills the category lists the editor files the item under.
    auto* search =
        new SearchController(m_services, o.collection, o.results, o.mode, ui.search, ui.item,
                             ui.commands.searchButton, m_browse.get(), m_browse.get());
    // Both lists must be filled before the editor is used: startAdding looks up a level-1 category
    // by its text in Combo1.
    search->fillFieldAndSortLists(QStringLiteral("id"));
    search->fillCategoryLists();
    m_editor = new EditController(m_services, o.collection, o.results, o.mode, o.gate, ui, title,
                                  m_browse.get(), m_browse.get());
    // Lets the editor ask the search bar to show an entry, the same link the window makes.
    connect(m_editor, &EditController::entryRequested, search, &SearchController::selectEntry);
}

void TestEditor::cleanup()
{
    VERIFY_BOXES(*m_h);
    // The browse page goes first, while the owners it was built on still exist.
    m_browse.reset();
    m_owners.reset();
}

void TestEditor::startAdding()
{
    m_editor->add();
    QCOMPARE(m_owners->mode.kind(), EditMode::Adding);
    find<QLineEdit>("Text2")->setText(QStringLiteral("乾隆通宝"));
    auto* level1 = find<QComboBox>("Combo1");
    // findText locates the category by name, so the test does not depend on its position in the
    // list.
    level1->setCurrentIndex(level1->findText(QStringLiteral("钱币")));
}

// A confirmed save adds exactly one row, emits itemsChanged once with a list holding only the new
// id, files the row under the coin category in f1 and asks once for a reload.
void TestEditor::addIsAnnouncedOnceAfterTheSave()
{
    startAdding();
    QSignalSpy items(&m_owners->collection, &Collection::itemsChanged);
    QSignalSpy reload(m_editor, &EditController::reloadRequested);
    const qint64 before = itemCount(*m_h);
    m_h->dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    m_h->dialogs().expectMessage(AddDone);
    m_editor->save();
    QCOMPARE(itemCount(*m_h), before + 1);
    QCOMPARE(items.count(), 1);
    QCOMPARE(items.at(0).at(0).value<QList<qint64>>(), QList<qint64>{lastId(*m_h)});
    QCOMPARE(column(*m_h, lastId(*m_h), QStringLiteral("f1")).toLongLong(), m_c.coins);
    QCOMPARE(reload.count(), 1);
}

void TestEditor::refusedSaveAnnouncesNothingAndKeepsThePanel()
{
    startAdding();
    QSignalSpy items(&m_owners->collection, &Collection::itemsChanged);
    // Another program holds the file for writing: the save cannot begin.
    StoreError error;
    auto other = Database::open(m_h->defaultDataPath(), &error);
    QVERIFY(other);
    QVERIFY(other->exec(QStringLiteral("BEGIN IMMEDIATE"), &error));
    const qint64 before = itemCount(*m_h);
    m_h->dialogs().expectMessage(SaveQuestion, dlg::Button::Yes);
    m_h->dialogs().expectMessagePrefix(SaveFailed);
    m_editor->save();
    // The lock is released before counting, so itemCount can read the file.
    QVERIFY(other->exec(QStringLiteral("ROLLBACK"), &error));
    // A refused save changes no row, emits no itemsChanged, stays in Adding and keeps the typed
    // name.
    QCOMPARE(itemCount(*m_h), before);
    QCOMPARE(items.count(), 0);
    QCOMPARE(m_owners->mode.kind(), EditMode::Adding);
    QCOMPARE(find<QLineEdit>("Text2")->text(), QStringLiteral("乾隆通宝"));
}

void TestEditor::savedDictionaryReachesThePickList()
{
    Owners& o = *m_owners;
    SettingsPage settings;
    DictionaryEditor dictionary(m_services, o.collection, settings.ui(), nullptr);
    const BrowseUi& ui = m_browse->ui();
    DictionaryPickList pickList(o.collection, o.mode, ui.item, ui.commands.saveButton, ui.page,
                                nullptr);
    QSignalSpy changed(&o.collection, &Collection::dictionaryChanged);

    // The settings list gets the dictionary field names with row 0 selected, so the dictionary
    // being saved is that of the first field, the item name.
    QListWidget* fields = settings.findChild<QListWidget*>(QStringLiteral("List2"));
    fields->addItems(FieldTable::dictionaryFieldNames());
    fields->setCurrentRow(0);
    fields->item(0)->setSelected(true);
    settings.findChild<QPlainTextEdit*>(QStringLiteral("Text18"))
        ->setPlainText(QStringLiteral("青花瓷瓶\n粉彩盘"));
    m_h->dialogs().expectMessage(QStringLiteral("您要保存当前字段【藏品名称】的数据词典内容吗？"),
                                 dlg::Button::Yes);
    m_h->dialogs().expectMessage(QStringLiteral("保存当前字段【藏品名称】的数据词典内容完成！"));
    dictionary.save();
    QCOMPARE(changed.count(), 1);

    // The pick list is asked for field 0 in Adding with the page shown; it must list both entries
    // saved above, in the order they were typed.
    o.mode.set(EditMode::Adding);
    m_browse->show();
    pickList.showListdw(0);
    QCOMPARE(pickList.list()->count(), 2);
    QCOMPARE(pickList.list()->item(0)->text(), QStringLiteral("青花瓷瓶"));
}

XIULAN_TEST_MAIN(TestEditor)
#include "tst_editor.moc"
