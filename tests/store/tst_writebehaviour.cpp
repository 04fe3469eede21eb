/*
 * Runs each write of the collection writer against a collection file and against a collection on a
 * test server. Each case is listed once in behaviour_data, which yields two rows per case, and
 * behaviour dispatches each row by name to a private member. init builds the fixture file; for
 * server rows it also uploads the fixture and makes the empty file that openServer takes. It then
 * opens two collections, m_mine and m_other, on the same data, so one can change what the other
 * read. Results are checked through rows, categories and storedFiles, which read the file or query
 * the server anew on each call. cleanup closes both collections before the server and the folder
 * go.
 */
#include "ServerFixture.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "TestServer.h"

#include "store/attachments/ImportTarget.h"
#include "store/attachments/StorePaths.h"
#include "store/collection/Collection.h"
#include "store/collection/CollectionWriter.h"
#include "store/database/CategoryTable.h"
#include "store/database/Database.h"
#include "store/database/ItemTable.h"
#include "store/model/TaskControl.h"
#include "store/server/ServerConnection.h"
#include "store/server/ServerRows.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// One fixed moment given to every save and attachment, so each run stores the same values.
const QDateTime Now(QDate(2026, 12, 14), QTime(10, 0, 0));

// Builds the key that the writer's category calls take; the tests pass key(4, 0, 0, 1) with the
// name Bronze, a top-level category, and key(3, 1, 2, 3) with 明清.
CategoryKey key(qint64 id, qint64 fis1, qint64 fis2, int level)
{
    CategoryKey k;
    k.id = id;
    k.fis1 = fis1;
    k.fis2 = fis2;
    k.level = level;
    return k;
}

// The parent is passed by name next to fis1 and fis2; categoryUnderAGoneParentRefused shows the
// writer refusing a parent that no longer exists.
NewCategory newCategory(const QString& name, qint64 fis1, qint64 fis2, const QString& parent)
{
    NewCategory c;
    c.name = name;
    c.fis1 = fis1;
    c.fis2 = fis2;
    c.parentName = parent;
    return c;
}

} // namespace

// Every write of the one write interface, as one table of cases run against
// both backends: a collection file (with another program on the same file)
// and a collection on the run's private server (with another cataloguer's
// window). What the collection truly holds is read from the file itself or
// from the server's tables, never from the writer's own copy alone.
class TestWriteBehaviour : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void behaviour_data();
    void behaviour();

private:
    bool onServer() const { return m_server != nullptr; }
    // Opens a window's collection: the file, or the server through a copy of its own.
    bool open(Collection* c, const QString& name, const QString& user = QStringLiteral("xiulan"));
    // Every item row as one string, read anew from the file or the server, never from m_mine or
    // m_other.
    QStringList rows();
    QStringList categories();
    // Attachment files the collection holds (the file's folder, the server's table).
    qint64 storedFiles();
    // Writes bytes to source/name under the test folder and returns its path, or an empty string
    // if the file could not be opened or written in full; mkpath makes the folders on first use.
    QString sourceFile(const QString& name, const QByteArray& bytes);
    ItemSave modifying(Collection& c, qint64 id, const QString& name);

    void saveAdds();
    void saveModifies();
    void saveLeavesAnotherWritersChange();
    void saveOfAnItemDeletedMeanwhileIsRefused();
    void stoppedSaveLeavesNothing();
    void removeTakesRowAndFiles();
    void removedAttachmentGoesAndTheEditStillSaves();
    void addCategory();
    void twinCategoryRefused();
    void categoryUnderAGoneParentRefused();
    void renameCategory();
    void renameToATwinRefused();
    void removeEmptyCategory();
    void categoryThatHoldsSomethingStays();
    void moveCategory();
    void dictionary();
    void importCommitsRowsCategoriesAndFiles();
    void stoppedImportLeavesNothing();
    void roleThatMayNotWriteIsRefused();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServer> m_server;
    QString m_file; // the collection file, or the fixture uploaded
    // An empty database file, made only for server rows and passed to openServer.
    QString m_empty;
    // Two collections on the same data: m_mine makes the write under test, and m_other plays the
    // other program or window.
    Collection m_mine;
    Collection m_other;
};

void TestWriteBehaviour::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = ServerFixture::makeFile(m_dir->filePath(QStringLiteral("fixture.dat")));
    QVERIFY(!m_file.isEmpty());
    // The backend comes from the data tag's prefix, so init, which runs before each row, knows it
    // before behaviour fetches anything.
    if (QByteArray(QTest::currentDataTag()).startsWith("server")) {
        XIULAN_NEED_SERVER();
        m_server = std::make_unique<TestServer>();
        QVERIFY(m_server->isReady());
        m_empty = m_dir->filePath(QStringLiteral("empty.dat"));
        QVERIFY(TestDatabase::create(m_empty));
        // The fixture is uploaded so that both backends start from the same rows and categories.
        QVERIFY(ServerFixture::upload(*m_server, m_file));
    }
    // Each window opens with its own copy name, so on the server the two collections keep separate
    // local copies.
    QVERIFY(open(&m_mine, QStringLiteral("mine.dat")));
    QVERIFY(open(&m_other, QStringLiteral("other.dat")));
}

void TestWriteBehaviour::cleanup()
{
    // Collections close before the server stops and before the folder holding the file and the
    // copies is deleted.
    m_mine.close();
    m_other.close();
    m_server.reset();
    m_dir.reset();
}

bool TestWriteBehaviour::open(Collection* c, const QString& name, const QString& user)
{
    StoreError error;
    // On the server, each window's copy goes under copies/ in the test folder; a file row opens
    // m_file directly. A failure leaves only a warning with the error text, and the caller's
    // QVERIFY reports it.
    const bool ok = onServer() ? c->openServer(m_server->address(user), {},
                                               m_dir->filePath(QStringLiteral("copies/") + name),
                                               m_empty, {}, &error)
                               : c->open(m_file, &error);
    if (!ok)
        qWarning() << error.description();
    return ok;
}

QStringList TestWriteBehaviour::rows()
{
    if (onServer())
        return ServerFixture::serverRows(*m_server);
    // A new Database on the file for each call, so what is listed is what is on the file, not what
    // a window holds.
    std::unique_ptr<Database> db = Database::open(m_file, static_cast<StoreError*>(nullptr));
    return db ? ServerFixture::copyRows(*db) : QStringList();
}

QStringList TestWriteBehaviour::categories()
{
    if (onServer())
        return ServerFixture::serverCategories(*m_server);
    std::unique_ptr<Database> db = Database::open(m_file, static_cast<StoreError*>(nullptr));
    return db ? ServerFixture::copyCategories(*db) : QStringList();
}

qint64 TestWriteBehaviour::storedFiles()
{
    // On the server the attachment table's rows are counted; -1 comes back if the connection or
    // the query fails.
    if (onServer()) {
        StoreError error;
        auto conn = ServerConnection::open(m_server->address(), {}, &error);
        ServerRows found;
        if (!conn ||
            !conn->query(QStringLiteral("SELECT count(*) FROM attachment"), {}, &found, &error))
            return -1;
        return found.int64(0, 0);
    }
    qint64 n = 0;
    // On a file, every file under the attachment folder is counted, including hidden ones and
    // those in subfolders.
    QDirIterator it(StorePaths::attachmentFolder(m_file), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

QString TestWriteBehaviour::sourceFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(QStringLiteral("source/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

// A modification of item id as the editor makes it: begun from the row and
// the version the window read.
ItemSave TestWriteBehaviour::modifying(Collection& c, qint64 id, const QString& name)
{
    ItemSave request;
    request.adding = false;
    // The item comes from the window's own database; original keeps what was read while item takes
    // the new name.
    ItemTable::load(*c.database(), id, &request.item, nullptr);
    request.original = request.item;
    // The row version the window read; a save from a version another writer has since passed is
    // refused, as saveLeavesAnotherWritersChange shows.
    request.version = c.rowVersion(id);
    request.entries = request.item.attachments();
    // Every existing attachment is listed as already stored, with none pending.
    request.pending = QList<bool>(request.entries.size(), false);
    request.item.name = name;
    request.now = Now;
    return request;
}

void TestWriteBehaviour::behaviour_data()
{
    QTest::addColumn<QString>("write");
    const QStringList cases = {
        QStringLiteral("saveAdds"),
        QStringLiteral("saveModifies"),
        QStringLiteral("saveLeavesAnotherWritersChange"),
        QStringLiteral("saveOfAnItemDeletedMeanwhileIsRefused"),
        QStringLiteral("stoppedSaveLeavesNothing"),
        QStringLiteral("removeTakesRowAndFiles"),
        QStringLiteral("removedAttachmentGoesAndTheEditStillSaves"),
        QStringLiteral("addCategory"),
        QStringLiteral("twinCategoryRefused"),
        QStringLiteral("categoryUnderAGoneParentRefused"),
        QStringLiteral("renameCategory"),
        QStringLiteral("renameToATwinRefused"),
        QStringLiteral("removeEmptyCategory"),
        QStringLiteral("categoryThatHoldsSomethingStays"),
        QStringLiteral("moveCategory"),
        QStringLiteral("dictionary"),
        QStringLiteral("importCommitsRowsCategoriesAndFiles"),
        QStringLiteral("stoppedImportLeavesNothing"),
        QStringLiteral("roleThatMayNotWriteIsRefused"),
    };
    // Each case appears twice, as "file: name" and "server: name"; init reads the prefix back from
    // the tag.
    for (const char* backend : {"file", "server"})
        for (const QString& write : cases)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(backend), write)))
                << write;
}

void TestWriteBehaviour::behaviour()
{
    QFETCH(QString, write);
    // The cases are private members, not slots, so Qt runs them only through this map, once per
    // backend row.
    const QHash<QString, void (TestWriteBehaviour::*)()> cases = {
        {QStringLiteral("saveAdds"), &TestWriteBehaviour::saveAdds},
        {QStringLiteral("saveModifies"), &TestWriteBehaviour::saveModifies},
        {QStringLiteral("saveLeavesAnotherWritersChange"),
         &TestWriteBehaviour::saveLeavesAnotherWritersChange},
        {QStringLiteral("saveOfAnItemDeletedMeanwhileIsRefused"),
         &TestWriteBehaviour::saveOfAnItemDeletedMeanwhileIsRefused},
        {QStringLiteral("stoppedSaveLeavesNothing"), &TestWriteBehaviour::stoppedSaveLeavesNothing},
        {QStringLiteral("removeTakesRowAndFiles"), &TestWriteBehaviour::removeTakesRowAndFiles},
        {QStringLiteral("removedAttachmentGoesAndTheEditStillSaves"),
         &TestWriteBehaviour::removedAttachmentGoesAndTheEditStillSaves},
        {QStringLiteral("addCategory"), &TestWriteBehaviour::addCategory},
        {QStringLiteral("twinCategoryRefused"), &TestWriteBehaviour::twinCategoryRefused},
        {QStringLiteral("categoryUnderAGoneParentRefused"),
         &TestWriteBehaviour::categoryUnderAGoneParentRefused},
        {QStringLiteral("renameCategory"), &TestWriteBehaviour::renameCategory},
        {QStringLiteral("renameToATwinRefused"), &TestWriteBehaviour::renameToATwinRefused},
        {QStringLiteral("removeEmptyCategory"), &TestWriteBehaviour::removeEmptyCategory},
        {QStringLiteral("categoryThatHoldsSomethingStays"),
         &TestWriteBehaviour::categoryThatHoldsSomethingStays},
        {QStringLiteral("moveCategory"), &TestWriteBehaviour::moveCategory},
        {QStringLiteral("dictionary"), &TestWriteBehaviour::dictionary},
        {QStringLiteral("importCommitsRowsCategoriesAndFiles"),
         &TestWriteBehaviour::importCommitsRowsCategoriesAndFiles},
        {QStringLiteral("stoppedImportLeavesNothing"),
         &TestWriteBehaviour::stoppedImportLeavesNothing},
        {QStringLiteral("roleThatMayNotWriteIsRefused"),
         &TestWriteBehaviour::roleThatMayNotWriteIsRefused},
    };
    // A name in behaviour_data with no entry here fails at this point instead of calling through a
    // null member pointer.
    QVERIFY(cases.contains(write));
    (this->*cases.value(write))();
}

void TestWriteBehaviour::saveAdds()
{
    // Counted before the save, so the check below is relative to what the fixture already stores.
    const qint64 files = storedFiles();
    // No id or version is set: the request adds a new item with one source file.
    ItemSave request;
    request.item.name = QStringLiteral("新加的梅瓶");
    request.item.f1 = 1;
    request.entries = {sourceFile(QStringLiteral("照片.jpg"), "jpeg bytes")};
    request.now = Now;
    const ItemSaveResult saved = m_mine.writer().saveItem(request);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QVERIFY(saved.id > 0);
    QCOMPARE(saved.entries.size(), 1);
    // The stored entry keeps the source file name at its end; the writer chooses the part before
    // it.
    QVERIFY(saved.entries.constFirst().endsWith(QStringLiteral("照片.jpg")));
    QVERIFY(rows().join(QLatin1Char('\n')).contains(QStringLiteral("新加的梅瓶")));
    QCOMPARE(storedFiles(), files + 1);
    // The window's own collection shows the item with its file at once.
    Item shown;
    QVERIFY(ItemTable::load(*m_mine.database(), saved.id, &shown, nullptr));
    // The row in the window's own database carries the fj the save reported, so m_mine sees the
    // new item without a reopen.
    QCOMPARE(shown.fj, saved.fj);
    QVERIFY(
        QFileInfo(StorePaths::attachmentPath(m_mine.path(), saved.entries.constFirst())).isFile());
}

void TestWriteBehaviour::saveModifies()
{
    const ItemSaveResult saved =
        m_mine.writer().saveItem(modifying(m_mine, 4, QStringLiteral("改过的名称")));
    QVERIFY2(saved.ok, qPrintable(saved.error));
    // The save keeps the item's own id, 4, instead of making a new row.
    QCOMPARE(saved.id, 4);
    QVERIFY(rows().join(QLatin1Char('\n')).contains(QStringLiteral("改过的名称")));
}

void TestWriteBehaviour::saveLeavesAnotherWritersChange()
{
    // mine is built before m_other changes the row, so its version is out of date by the time it
    // is saved.
    const ItemSave mine = modifying(m_mine, 4, QStringLiteral("我改的"));
    QVERIFY(m_other.writer().saveItem(modifying(m_other, 4, QStringLiteral("别人改的"))).ok);
    const ItemSaveResult saved = m_mine.writer().saveItem(mine);
    QVERIFY(!saved.ok);
    // Either refusal flag is accepted for the out-of-date version.
    QVERIFY(saved.changedMeanwhile || saved.conflict);
    // The other writer's name stays, and the refused name is nowhere in the stored rows.
    const QString held = rows().join(QLatin1Char('\n'));
    QVERIFY(held.contains(QStringLiteral("别人改的")));
    QVERIFY(!held.contains(QStringLiteral("我改的")));
}

void TestWriteBehaviour::saveOfAnItemDeletedMeanwhileIsRefused()
{
    const ItemSave mine = modifying(m_mine, 5, QStringLiteral("我改的"));
    // m_other removes item 5 after m_mine read it, giving no attachment paths to delete.
    QVERIFY(m_other.writer().removeItem(5, {}).ok);
    const QStringList before = rows();
    const ItemSaveResult saved = m_mine.writer().saveItem(mine);
    QVERIFY(!saved.ok);
    // The refusal does not bring the row back: the stored rows equal those read after the removal.
    QCOMPARE(rows(), before);
}

void TestWriteBehaviour::stoppedSaveLeavesNothing()
{
    const QStringList before = rows();
    const qint64 files = storedFiles();
    ItemSave request;
    request.item.name = QStringLiteral("不会保存");
    request.entries = {sourceFile(QStringLiteral("大图.jpg"), QByteArray(1 << 20, 'x'))};
    request.now = Now;
    // runCopies receives the copy work and runs it with a TaskControl already asked to stop, then
    // reports failure; the save must end as cancelled with no new row and no stored file.
    request.runCopies = [](const std::function<void(TaskControl&)>& work) {
        TaskControl control;
        control.requestStop();
        work(control);
        return false;
    };
    const ItemSaveResult saved = m_mine.writer().saveItem(request);
    QVERIFY(!saved.ok);
    QVERIFY(saved.cancelled);
    QCOMPARE(rows(), before);
    QCOMPARE(storedFiles(), files);
}

void TestWriteBehaviour::removeTakesRowAndFiles()
{
    const qint64 files = storedFiles();
    Item item;
    // Item 2's attachment list is read first and passed to removeItem, which deletes those files;
    // the count shows the fixture gives item 2 two of them.
    QVERIFY(ItemTable::load(*m_mine.database(), 2, &item, nullptr));
    const ItemRemoval removed = m_mine.writer().removeItem(2, item.attachments());
    QVERIFY2(removed.ok, qPrintable(removed.error));
    QVERIFY(removed.notDeleted.isEmpty());
    QCOMPARE(storedFiles(), files - 2);
    // Each stored row begins with its id followed by \x1f, so no row may begin with 2 and that
    // separator.
    for (const QString& row : rows())
        QVERIFY(!row.startsWith(QStringLiteral("2\x1f")));
    Item gone;
    StoreError error;
    // Loading the removed id from the window's database now fails, so m_mine has dropped the row
    // too.
    QVERIFY(!ItemTable::load(*m_mine.database(), 2, &gone, &error));
}

void TestWriteBehaviour::removedAttachmentGoesAndTheEditStillSaves()
{
    const qint64 files = storedFiles();
    // The edit began before the file was removed; its save is no conflict
    // with itself.
    ItemSave edit = modifying(m_mine, 2, QStringLiteral("去掉一张图"));
    QString fj;
    StoreError error;
    // The attachment is named by its relative path with a backslash, as fj stores it; afterwards
    // fj holds only big.bin between the bars.
    QVERIFY2(m_mine.writer().removeAttachment(2, QStringLiteral("202601\\小图.png"), &fj, &error),
             qPrintable(error.description()));
    QCOMPARE(fj, QStringLiteral("|202601\\big.bin|"));
    QCOMPARE(storedFiles(), files - 1);
    // The edit's list is cut down to the file that remains, with nothing pending, so the save
    // agrees with the state removeAttachment left.
    edit.entries = {QStringLiteral("202601\\big.bin")};
    edit.pending = {false};
    const ItemSaveResult saved = m_mine.writer().saveItem(edit);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(saved.fj, QStringLiteral("|202601\\big.bin|"));
    const QString held = rows().join(QLatin1Char('\n'));
    QVERIFY(held.contains(QStringLiteral("去掉一张图")));
    QVERIFY(!held.contains(QStringLiteral("小图.png")));
}

void TestWriteBehaviour::addCategory()
{
    qint64 id = 0;
    StoreError error;
    // Added under 瓷器 with fis1 1; the new id comes back through id.
    QVERIFY2(m_mine.writer().addCategory(
                 newCategory(QStringLiteral("粉彩"), 1, 0, QStringLiteral("瓷器")), &id, &error),
             qPrintable(error.description()));
    QVERIFY(id > 0);
    QVERIFY(categories().join(QLatin1Char('\n')).contains(QStringLiteral("粉彩")));
    // m_mine's category names know the new id at once, without a reopen.
    QCOMPARE(m_mine.categoryNames().name(id), QStringLiteral("粉彩"));
}

void TestWriteBehaviour::twinCategoryRefused()
{
    const QStringList before = categories();
    // 青花 under 瓷器 already exists; bronze differs from the stored Bronze only in case and is still
    // refused, so names are compared regardless of case.
    for (const NewCategory& twin :
         {newCategory(QStringLiteral("青花"), 1, 0, QStringLiteral("瓷器")),
          newCategory(QStringLiteral("bronze"), 0, 0, QString())}) {
        StoreError error;
        QVERIFY(!m_mine.writer().addCategory(twin, nullptr, &error));
        QCOMPARE(error.kind(), StoreError::Kind::Duplicate);
    }
    // Neither refusal leaves a trace in the stored categories.
    QCOMPARE(categories(), before);
}

void TestWriteBehaviour::categoryUnderAGoneParentRefused()
{
    StoreError error;
    // m_other removes Bronze after m_mine opened; nullptr for contents is accepted.
    QVERIFY(m_other.writer().removeCategory(key(4, 0, 0, 1), QStringLiteral("Bronze"), nullptr,
                                            &error));
    const QStringList before = categories();
    QVERIFY(!m_mine.writer().addCategory(
        newCategory(QStringLiteral("铜镜"), 4, 0, QStringLiteral("Bronze")), nullptr, &error));
    // Asking for a child of the removed parent is refused as RowDeleted, with the categories
    // unchanged.
    QCOMPARE(error.kind(), StoreError::Kind::RowDeleted);
    QCOMPARE(categories(), before);
}

void TestWriteBehaviour::renameCategory()
{
    StoreError error;
    // The rename passes the name the caller last saw, Bronze, along with the new one.
    QVERIFY2(m_mine.writer().renameCategory(key(4, 0, 0, 1), QStringLiteral("Bronze"),
                                            QStringLiteral("青铜器"), &error),
             qPrintable(error.description()));
    QVERIFY(categories().join(QLatin1Char('\n')).contains(QStringLiteral("青铜器")));
    QCOMPARE(m_mine.categoryNames().name(4), QStringLiteral("青铜器"));
    // A name the row no longer has is refused: it was changed meanwhile.
    QVERIFY(!m_mine.writer().renameCategory(key(4, 0, 0, 1), QStringLiteral("Bronze"),
                                            QStringLiteral("铜器"), &error));
    // Either kind is accepted for the out-of-date name, and m_mine still shows the first rename's
    // name.
    QVERIFY(error.isRowDeleted() || error.isConflict());
    QCOMPARE(m_mine.categoryNames().name(4), QStringLiteral("青铜器"));
}

void TestWriteBehaviour::renameToATwinRefused()
{
    const QStringList before = categories();
    StoreError error;
    // 瓷器 is already another category's name, so the rename is refused as a duplicate and nothing
    // changes.
    QVERIFY(!m_mine.writer().renameCategory(key(4, 0, 0, 1), QStringLiteral("Bronze"),
                                            QStringLiteral("瓷器"), &error));
    QCOMPARE(error.kind(), StoreError::Kind::Duplicate);
    QCOMPARE(categories(), before);
}

void TestWriteBehaviour::removeEmptyCategory()
{
    StoreError error;
    CategoryContents contents;
    // Bronze holds no children and no items in the fixture, so contents comes back empty and the
    // removal goes through.
    QVERIFY2(m_mine.writer().removeCategory(key(4, 0, 0, 1), QStringLiteral("Bronze"), &contents,
                                            &error),
             qPrintable(error.description()));
    QVERIFY(contents.isEmpty());
    QVERIFY(!categories().join(QLatin1Char('\n')).contains(QStringLiteral("Bronze")));
    // m_mine's name table no longer knows id 4 and gives an empty name for it.
    QVERIFY(m_mine.categoryNames().name(4).isEmpty());
}

void TestWriteBehaviour::categoryThatHoldsSomethingStays()
{
    const QStringList before = categories();
    StoreError error;
    CategoryContents contents;
    // 瓷器 has a child, so the removal is refused and contents reports one child.
    QVERIFY(!m_mine.writer().removeCategory(key(1, 0, 0, 1), QStringLiteral("瓷器"), &contents,
                                            &error));
    QCOMPARE(contents.children, 1);
    // contents is reset so the second refusal's counts stand on their own.
    contents = CategoryContents();
    // 明清 is refused for the items it holds, not for children.
    QVERIFY(!m_mine.writer().removeCategory(key(3, 1, 2, 3), QStringLiteral("明清"), &contents,
                                            &error));
    QVERIFY(contents.items > 0);
    QCOMPARE(categories(), before);
}

void TestWriteBehaviour::moveCategory()
{
    SiblingMove move;
    StoreError error;
    // With true, Bronze moves ahead of its one top-level sibling 瓷器, taking 瓷器's two descendants
    // along in the count.
    QVERIFY2(m_mine.writer().moveCategory(key(4, 0, 0, 1), true, &move, &error),
             qPrintable(error.description()));
    QCOMPARE(move.siblings, 2);
    QCOMPARE(move.outcome, MovePlan::Outcome::Moved);
    QCOMPARE(move.descendants, 2); // 青花 and 明清 under 瓷器
    QList<Category> order;
    // Siblings with 0 and 0 are the top-level categories, read from m_mine's database; Bronze must
    // now come first.
    QVERIFY(CategoryTable::siblings(*m_mine.database(), 0, 0, &order, &error));
    QCOMPARE(order.size(), 2);
    QCOMPARE(order.at(0).id, 4);
    // Already first: nothing moves.
    QVERIFY(m_mine.writer().moveCategory(key(4, 0, 0, 1), true, &move, &error));
    QCOMPARE(move.outcome, MovePlan::Outcome::AtFirst);
    const QStringList held = categories();
    // pidOf takes the second \x1f-separated field of the first stored line containing name, or -1
    // if there is none; Bronze's value must be below 瓷器's.
    const auto pidOf = [&held](const QString& name) {
        for (const QString& line : held)
            if (line.contains(name))
                return line.section(QLatin1Char('\x1f'), 1, 1).toLongLong();
        return qint64(-1);
    };
    QVERIFY(pidOf(QStringLiteral("Bronze")) < pidOf(QStringLiteral("瓷器")));
}

void TestWriteBehaviour::dictionary()
{
    StoreError error;
    // Dictionary 3 gets the whole text, bar included, as one value.
    QVERIFY2(m_mine.writer().writeDictionary(3, QStringLiteral("清代|民国"), &error),
             qPrintable(error.description()));
    QCOMPARE(m_mine.dictionaryText(3), QStringLiteral("清代|民国"));
    // A third collection, opened fresh, must read the same text, so the write reached the file or
    // server and not only m_mine.
    Collection again;
    QVERIFY(open(&again, QStringLiteral("again.dat")));
    QCOMPARE(again.dictionaryText(3), QStringLiteral("清代|民国"));
}

void TestWriteBehaviour::importCommitsRowsCategoriesAndFiles()
{
    const qint64 files = storedFiles();
    // The test drives the import target in this order: begin, addCategory, insert, attach, finish
    // and then commit.
    std::unique_ptr<ImportTarget> target = m_mine.writer().importTarget();
    QVERIFY(target);
    StoreError error;
    QVERIFY2(target->begin(&error), qPrintable(error.description()));
    qint64 category = 0;
    QVERIFY(target->addCategory(QStringLiteral("古玉"), 0, 0, &category, &error));
    Item item;
    item.name = QStringLiteral("导入的玉璧");
    item.bh = QStringLiteral("IMP-1");
    // The item goes into the category the import just made; fj of a single bar holds no
    // attachments yet.
    item.f1 = category;
    item.fj = QStringLiteral("|");
    qint64 id = 0;
    QVERIFY(target->insert(item, &id, &error));
    QString why;
    // The lambdas given to attach and finish always return true, and the attach must report Done.
    QCOMPARE(target->attach(
                 id, {}, {sourceFile(QStringLiteral("玉璧.jpg"), "jade")}, Now.date(),
                 [] { return true; }, &why),
             ImportTarget::Attached::Done);
    QVERIFY(target->finish([] { return true; }, &error));
    QStringList notPlaced;
    // notPlaced must come back empty after the commit.
    QVERIFY2(target->commit(&notPlaced, &error), qPrintable(error.description()));
    QVERIFY(notPlaced.isEmpty());
    // The target is released before the stored state is read back.
    target.reset();
    QVERIFY(rows().join(QLatin1Char('\n')).contains(QStringLiteral("导入的玉璧")));
    QVERIFY(categories().join(QLatin1Char('\n')).contains(QStringLiteral("古玉")));
    QCOMPARE(storedFiles(), files + 1);
    // The window's collection has the row and its category.
    Item shown;
    QVERIFY(ItemTable::load(*m_mine.database(), id, &shown, nullptr));
    QCOMPARE(m_mine.categoryNames().name(category), QStringLiteral("古玉"));
    QVERIFY(QFileInfo(StorePaths::attachmentPath(m_mine.path(), shown.attachments().value(0)))
                .isFile());
}

void TestWriteBehaviour::stoppedImportLeavesNothing()
{
    const QStringList before = rows();
    const QStringList categoriesBefore = categories();
    const qint64 files = storedFiles();
    std::unique_ptr<ImportTarget> target = m_mine.writer().importTarget();
    QVERIFY(target);
    StoreError error;
    QVERIFY(target->begin(&error));
    qint64 category = 0;
    QVERIFY(target->addCategory(QStringLiteral("古玉"), 0, 0, &category, &error));
    Item item;
    item.name = QStringLiteral("不会留下");
    item.fj = QStringLiteral("|");
    qint64 id = 0;
    QVERIFY(target->insert(item, &id, &error));
    QString why;
    QCOMPARE(target->attach(
                 id, {}, {sourceFile(QStringLiteral("a.jpg"), "a")}, Now.date(),
                 [] { return true; }, &why),
             ImportTarget::Attached::Done);
    // rollback after a successful attach must take back the row, the new category and the copied
    // file.
    target->rollback();
    target.reset();
    QCOMPARE(rows(), before);
    QCOMPARE(categories(), categoriesBefore);
    QCOMPARE(storedFiles(), files);
}

void TestWriteBehaviour::roleThatMayNotWriteIsRefused()
{
    if (!onServer())
        QSKIP("a file has no roles: whoever may open it may write it");
    // The group role is made if missing; the exception clause ignores a role that already exists,
    // so the result is not checked.
    m_server->exec(QStringLiteral("DO $$ BEGIN CREATE ROLE xiulan_reader NOLOGIN; EXCEPTION WHEN "
                                  "duplicate_object OR unique_violation THEN NULL; END $$"));
    // The grants are given when the collection is uploaded.
    QVERIFY(m_server->exec(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public; "
                                          "GRANT USAGE ON SCHEMA public TO PUBLIC")));
    QVERIFY(ServerFixture::upload(*m_server, m_file));
    // The login role's name ends with the last eight characters of the database name, giving each
    // test database its own reader.
    const QString reader = QStringLiteral("r_") + m_server->databaseName().right(8);
    QVERIFY(m_server->makeRole(reader, QStringLiteral("xiulan_reader")));
    Collection c;
    QVERIFY(open(&c, QStringLiteral("reader.dat"), reader));
    // canWrite is already false on open, yet each write below is still attempted and must fail as
    // not allowed.
    QVERIFY(!c.canWrite());
    const QStringList before = rows();
    const QStringList categoriesBefore = categories();

    ItemSave request;
    request.item.name = QStringLiteral("读者加的");
    request.now = Now;
    const ItemSaveResult saved = c.writer().saveItem(request);
    QVERIFY(!saved.ok);
    // saveItem reports its error as text, so that text must begin with the NotAllowed description.
    QVERIFY2(
        saved.error.startsWith(StoreError::server(StoreError::Kind::NotAllowed, {}).description()),
        qPrintable(saved.error));
    StoreError error;
    QVERIFY(
        !c.writer().addCategory(newCategory(QStringLiteral("读者的"), 0, 0, {}), nullptr, &error));
    QCOMPARE(error.kind(), StoreError::Kind::NotAllowed);
    QVERIFY(!c.writer().writeDictionary(0, QStringLiteral("读"), &error));
    QCOMPARE(error.kind(), StoreError::Kind::NotAllowed);
    QCOMPARE(rows(), before);
    QCOMPARE(categories(), categoriesBefore);
}

XIULAN_TEST_MAIN(TestWriteBehaviour)
#include "tst_writebehaviour.moc"
