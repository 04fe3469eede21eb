/*
 * Checks the item model and the code that stores it: FieldTable's fixed field list, ItemTable and
 * CategoryTable writes and their RowDeleted errors, the Transaction guard, MovePlan,
 * DictionaryTable, and the SQL that SearchQuery builds and runs. init creates a fresh database
 * file and opens m_db on it, and cleanup closes it after each test. Many checks read back through
 * TestDatabase on the same path with a separate connection, so they see only committed data; pidOf
 * reads that way. addCategory wraps CategoryTable::insert and gives 0 when the insert fails.
 */
#include "TestDatabase.h"
#include "TestMain.h"

#include "store/database/CategoryTable.h"
#include "store/database/Database.h"
#include "store/database/DictionaryTable.h"
#include "store/database/ItemTable.h"
#include "store/database/Transaction.h"
#include "store/model/CategoryNames.h"
#include "store/model/FieldTable.h"
#include "store/model/Item.h"
#include "store/model/MovePlan.h"
#include "store/search/RecordSet.h"
#include "store/search/SearchQuery.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <stdexcept>

// The item model, the tables that write it, transactions and the search query.
class TestModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fieldTable();
    void itemRoundTrip_data();
    void itemRoundTrip();
    void updateKeepsAddDate();
    void insertWithAttachmentsRolledBack();
    void transactionRolledBackOnException();
    void transactionRefusedWhileAnotherWrites();
    void writesToDeletedRow();
    void countInCategory();

    void categoryInsertPidIsId();
    void categoryIdsBeyond32Bits();
    void duplicateIgnoresCase();
    void findByNameAndKey();
    void renameAndRemove();
    void childAndDescendantCounts();
    void renumberFailureLeavesPids();
    void exchanged();
    void dictionaryWrite();

    void searchBuild_data();
    void searchBuild();
    void searchOrdersAndCount();
    void searchRun();

private:
    qint64 addCategory(const QString& name, qint64 fis1 = 0, qint64 fis2 = 0);
    qint64 pidOf(qint64 id) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // The connection under test, opened by init and reset by cleanup.
    std::unique_ptr<Database> m_db;
};

void TestModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("db.dat"));
    QVERIFY(TestDatabase::create(m_path));
    StoreError error;
    m_db = Database::open(m_path, &error);
    QVERIFY2(m_db, qPrintable(error.description()));
}

void TestModel::cleanup()
{
    // Closes the database after each test, before the next init replaces the folder that holds it.
    m_db.reset();
}

qint64 TestModel::addCategory(const QString& name, qint64 fis1, qint64 fis2)
{
    qint64 id = 0;
    StoreError error;
    // On failure the id stays 0 and the error is only logged; the test then fails on the id it
    // compares.
    if (!CategoryTable::insert(*m_db, name, fis1, fis2, &id, &error))
        qWarning() << error.description();
    return id;
}

qint64 TestModel::pidOf(qint64 id) const
{
    // Reads through another connection; a missing or uncommitted row gives an invalid value, which
    // toLongLong turns into 0.
    return TestDatabase::scalar(m_path, QStringLiteral("SELECT pid FROM fl WHERE id=?"), {id})
        .toLongLong();
}

void TestModel::fieldTable()
{
    const QList<Field>& fields = FieldTable::fields();
    QStringList columns;
    for (const Field& f : fields) {
        columns.append(f.column);
        // Each field has exactly one of a text or a number accessor.
        QVERIFY2((f.text != nullptr) != (f.number != nullptr), qPrintable(f.column));
        // Every lookup must return the very same Field object from the list, not an equal copy.
        QCOMPARE(FieldTable::byColumn(f.column), &f);
        if (f.searchIndex > 0)
            QCOMPARE(FieldTable::bySearchIndex(f.searchIndex), &f);
        if (f.dictionary >= 0)
            QCOMPARE(FieldTable::byDictionary(f.dictionary), &f);
        // maxLength equals MaxTextLength for Text fields and for no other kind.
        QCOMPARE(f.maxLength == FieldTable::MaxTextLength, f.kind == Field::Kind::Text);
    }
    // The order of the list is fixed; itemRoundTrip and the search index numbers depend on it.
    QCOMPARE(columns, QString("id name bh sl zt gd pj cz cc zl jz xx ad ud f1 f2 f3 fj del")
                          .split(QLatin1Char(' ')));
    QCOMPARE(FieldTable::searchCaptions(),
             QStringList({"数据库ID", "藏品名称", "自定义编号", "藏品数量", "藏品状态", "国别年代",
                          "品相等级", "藏品材质", "藏品尺寸", "藏品重量", "估计价值",
                          "详细描述备注等"}));
    QCOMPARE(FieldTable::dictionaryFieldNames(),
             QStringList({"藏品名称", "自定义编号", "藏品状态", "国别年代", "品相等级", "材质",
                          "尺寸", "重量", "估计价值", "详细描述备注等"}));
    // The F5 field number of each field, and the names its caption and length message use.
    const Field* cz = FieldTable::byColumn(QStringLiteral("cz"));
    QVERIFY(cz);
    QCOMPARE(cz->column, QStringLiteral("cz"));
    QCOMPARE(cz->dictionary, 5);
    QCOMPARE(cz->shortName, QStringLiteral("材质"));
    QCOMPARE(cz->label, QStringLiteral("材质："));
    QCOMPARE(FieldTable::byColumn(QStringLiteral("xx"))->label,
             QStringLiteral("藏品详细描述备注等："));
    QCOMPARE(FieldTable::byColumn(QStringLiteral("sl"))->kind, Field::Kind::Quantity);
    QCOMPARE(FieldTable::byColumn(QStringLiteral("f3"))->shortName, QStringLiteral("3级分类"));
    // Search index 0 and 13 and dictionary 10 are out of range and give null.
    QVERIFY(!FieldTable::bySearchIndex(0));
    QVERIFY(!FieldTable::bySearchIndex(13));
    QVERIFY(!FieldTable::byDictionary(10));
    QVERIFY(!FieldTable::byColumn(QStringLiteral("nosuch")));
}

void TestModel::itemRoundTrip_data()
{
    QTest::addColumn<QString>("column");
    // One data row per field, named by its column, so a failure names the field.
    for (const Field& f : FieldTable::fields())
        QTest::newRow(qPrintable(f.column)) << f.column;
}

void TestModel::itemRoundTrip()
{
    QFETCH(QString, column);
    const Field* field = FieldTable::byColumn(column);
    QVERIFY(field);

    // Every field holds something of its own; the one under test an edge value.
    Item item;
    // Number fields get 1, 2, 3 and so on in list order, so no two fields hold the same value.
    qint64 n = 1;
    for (const Field& f : FieldTable::fields()) {
        if (f.kind == Field::Kind::Id)
            continue;
        QVERIFY(item.setText(f, f.isNumber() ? QString::number(n++)
                                             : QStringLiteral("%1 值'\"%_\\").arg(f.column)));
    }
    QString edge;
    if (field->isNumber())
        edge = QString::number((Q_INT64_C(1) << 40) + 7);
    else if (field->maxLength > 0)
        edge = QString(field->maxLength, QChar(0x5b9d)); // the longest text the save accepts
    else
        edge = QStringLiteral("第一行\r\n第二行 | *\t") + QString(5000, QLatin1Char('x'));
    // The Id field gets no text, because the insert assigns the id.
    if (field->kind != Field::Kind::Id) {
        QVERIFY(item.setText(*field, edge));
        QCOMPARE(item.text(column), edge);
    }

    StoreError error;
    qint64 id = 0;
    QVERIFY2(ItemTable::insert(*m_db, item, &id, &error), qPrintable(error.description()));
    QVERIFY(id > 0);
    item.id = id;
    Item back;
    QVERIFY2(ItemTable::load(*m_db, id, &back, &error), qPrintable(error.description()));
    QCOMPARE(back.text(column), item.text(column));
    // The whole item must round-trip once the id the insert gave it is set.
    QVERIFY(back == item);

    // The same through a result set, as the item view reads it.
    auto rs = RecordSet::query(*m_db, QStringLiteral("cp"),
                               QStringLiteral("SELECT id FROM cp WHERE id=?"), {id}, &error);
    QVERIFY(rs);
    Item shown;
    QVERIFY(rs->readItem(&shown, &error));
    QVERIFY(shown == item);
    QCOMPARE(rs->value(column).toString(), item.text(column));
}

void TestModel::updateKeepsAddDate()
{
    Item item;
    item.name = QStringLiteral("旧名");
    item.ad = item.ud = QStringLiteral("2024-05-01 09:00:00");
    qint64 id = 0;
    QVERIFY(ItemTable::insert(*m_db, item, &id, nullptr));
    Item changed = item;
    changed.id = id;
    changed.name = QStringLiteral("新名");
    changed.sl = 99999999;
    // The update is given a different add date, which must be ignored: ad stays as inserted while
    // ud takes the new value.
    changed.ad = QStringLiteral("2030-01-01 00:00:00");
    changed.ud = Item::dateText(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    StoreError error;
    QVERIFY2(ItemTable::update(*m_db, changed, &error), qPrintable(error.description()));
    Item back;
    QVERIFY(ItemTable::load(*m_db, id, &back, &error));
    QCOMPARE(back.name, QStringLiteral("新名"));
    QCOMPARE(back.sl, 99999999);
    QCOMPARE(back.ad, QStringLiteral("2024-05-01 09:00:00"));
    // dateText writes "yyyy-MM-dd hh:mm:ss", as the value read back shows.
    QCOMPARE(back.ud, QStringLiteral("2026-03-04 05:06:07"));
}

void TestModel::insertWithAttachmentsRolledBack()
{
    Item item;
    item.name = QStringLiteral("带附件");
    qint64 id = 0;
    StoreError error;
    {
        Transaction t(*m_db);
        QVERIFY(t.isActive());
        QVERIFY(ItemTable::insert(*m_db, item, &id, &error));
        QVERIFY(id > 0);
        QVERIFY(ItemTable::setAttachments(*m_db, id,
                                          QStringLiteral("|202605\\%1_coin.jpg|").arg(id), &error));
        // The copy failed, say: the guard goes without a commit.
    }
    // The guard rolled back when its scope ended, so no transaction stays open on the connection.
    QVERIFY(!m_db->inTransaction());
    Item back;
    QVERIFY(!ItemTable::load(*m_db, id, &back, &error));
    // The row that was inserted and rolled back reads as deleted, and the table is empty.
    QVERIFY(error.isRowDeleted());
    QCOMPARE(TestDatabase::scalar(m_path, QStringLiteral("SELECT COUNT(*) FROM cp")).toInt(), 0);

    // Committed, the row and its list are there together.
    {
        Transaction t(*m_db);
        QVERIFY(ItemTable::insert(*m_db, item, &id, &error));
        QVERIFY(ItemTable::setAttachments(*m_db, id, QStringLiteral("|a|"), &error));
        // After commit the guard is no longer active, so its destructor has nothing to roll back.
        QVERIFY(t.commit(&error));
        QVERIFY(!t.isActive());
    }
    QVERIFY(ItemTable::load(*m_db, id, &back, &error));
    QCOMPARE(back.fj, QStringLiteral("|a|"));
}

void TestModel::transactionRolledBackOnException()
{
    Item item;
    item.name = QStringLiteral("不该留下");
    qint64 id = 0;
    try {
        Transaction t(*m_db);
        QVERIFY(ItemTable::insert(*m_db, item, &id, nullptr));
        // The exception unwinds through the guard's destructor, which rolls back; id keeps the
        // value the insert gave it.
        throw std::runtime_error("copy failed");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(id > 0);
    QVERIFY(!m_db->inTransaction());
    StoreError error;
    QVERIFY(!ItemTable::load(*m_db, id, &item, &error));
    QVERIFY(error.isRowDeleted());
    QCOMPARE(TestDatabase::scalar(m_path, QStringLiteral("SELECT COUNT(*) FROM cp")).toInt(), 0);
}

void TestModel::transactionRefusedWhileAnotherWrites()
{
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on the other connection, so the guard cannot begin.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        Transaction t(*m_db);
        QVERIFY(!t.isActive());
        QVERIFY(t.error().isLocked());
        StoreError error;
        // commit on a guard that never began fails with the same locked error.
        QVERIFY(!t.commit(&error));
        QVERIFY(error.isLocked());
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the other writer rolls back, a new guard begins and commits with no error pointer.
    Transaction t(*m_db);
    QVERIFY(t.isActive());
    QVERIFY(t.commit());
}

void TestModel::writesToDeletedRow()
{
    Item item;
    item.name = QStringLiteral("将被删除");
    StoreError error;
    QVERIFY(ItemTable::insert(*m_db, item, &item.id, &error));
    QVERIFY(ItemTable::remove(*m_db, item.id, &error));

    error = StoreError();
    // After the row is removed, update, setAttachments and a second remove all fail with
    // RowDeleted.
    QVERIFY(!ItemTable::update(*m_db, item, &error));
    QCOMPARE(error.kind(), StoreError::Kind::RowDeleted);
    QCOMPARE(error.description(), QStringLiteral("该记录已不存在，可能已被删除"));
    error = StoreError();
    QVERIFY(!ItemTable::setAttachments(*m_db, item.id, QStringLiteral("|"), &error));
    QVERIFY(error.isRowDeleted());
    error = StoreError();
    QVERIFY(!ItemTable::remove(*m_db, item.id, &error));
    QVERIFY(error.isRowDeleted());
    QCOMPARE(TestDatabase::scalar(m_path, QStringLiteral("SELECT COUNT(*) FROM cp")).toInt(), 0);
}

void TestModel::countInCategory()
{
    const QString insert =
        QStringLiteral("INSERT INTO cp (name, f1, f2, f3, del) VALUES ('x', ?, ?, ?, ?)");
    // A category id is matched at any of the three levels: 5 is f1 in three in-use rows, 6 is f2
    // in two, 7 is f3 in one.
    TestDatabase::exec(m_path, insert, {5, 6, 7, 0});
    TestDatabase::exec(m_path, insert, {5, 6, 0, 0});
    TestDatabase::exec(m_path, insert, {5, 0, 0, 0});
    TestDatabase::exec(m_path, insert, {5, 6, 7, 1}); // not in use: does not count
    qint64 n = -1;
    QVERIFY(ItemTable::countInCategory(*m_db, 5, &n, nullptr));
    QCOMPARE(n, 3);
    QVERIFY(ItemTable::countInCategory(*m_db, 6, &n, nullptr));
    QCOMPARE(n, 2);
    QVERIFY(ItemTable::countInCategory(*m_db, 7, &n, nullptr));
    QCOMPARE(n, 1);
    // A category no row uses counts 0, and the call still succeeds.
    QVERIFY(ItemTable::countInCategory(*m_db, 8, &n, nullptr));
    QCOMPARE(n, 0);
}

void TestModel::categoryInsertPidIsId()
{
    const qint64 a = addCategory(QStringLiteral("钱币"));
    const qint64 b = addCategory(QStringLiteral("瓷器"));
    QVERIFY(a > 0 && b > a);
    // A new category's pid equals its own id, which puts it after its siblings.
    QCOMPARE(pidOf(a), a);
    QCOMPARE(pidOf(b), b);
    // Inside a caller's transaction it joins that one: a rollback takes it back.
    qint64 c = 0;
    {
        Transaction t(*m_db);
        QVERIFY(CategoryTable::insert(*m_db, QStringLiteral("玉器"), a, 0, &c, nullptr));
        QCOMPARE(pidOf(c), 0); // not visible to another connection yet
    }
    QList<Category> rows;
    // After the rollback the category inserted inside the guard is gone, so a has no children.
    QVERIFY(CategoryTable::children(*m_db, a, 0, &rows, nullptr));
    QVERIFY(rows.isEmpty());
    // A new category sorts after its siblings.
    QVERIFY(CategoryTable::siblings(*m_db, 0, 0, &rows, nullptr));
    QCOMPARE(rows.size(), 2);
    // Of the two top-level categories, b sorts last because its pid is larger.
    QCOMPARE(rows.last().id, b);
}

void TestModel::categoryIdsBeyond32Bits()
{
    const qint64 low = addCategory(QStringLiteral("一"));
    QCOMPARE(low, 1);
    // Setting fl's AUTOINCREMENT sequence to 2^32 makes the next category id 4294967297.
    QVERIFY(TestDatabase::exec(m_path,
                               QStringLiteral("UPDATE sqlite_sequence SET seq=? WHERE "
                                              "name='fl'"),
                               {qint64(Q_INT64_C(1) << 32)}));
    const qint64 high = addCategory(QStringLiteral("远"));
    QCOMPARE(high, (Q_INT64_C(1) << 32) + 1);
    QCOMPARE(pidOf(high), high);
    QList<Category> rows;
    QVERIFY(CategoryTable::all(*m_db, &rows, nullptr));
    CategoryNames names;
    names.assign(rows);
    // CategoryNames must key by the full 64-bit id; truncated to 32 bits, 2^32 + 1 would collide
    // with id 1.
    QCOMPARE(names.name(high), QStringLiteral("远"));
    QCOMPARE(names.name(1), QStringLiteral("一"));
    const qint64 child = addCategory(QStringLiteral("子"), high, 0);
    QVERIFY(CategoryTable::children(*m_db, high, 0, &rows, nullptr));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().id, child);
    QCOMPARE(rows.first().fis1, high);
    // A 32-bit truncation of high would give 1, so asking for the children of 1 must find nothing.
    QVERIFY(CategoryTable::children(*m_db, 1, 0, &rows, nullptr));
    QVERIFY(rows.isEmpty());
}

void TestModel::duplicateIgnoresCase()
{
    const qint64 coins = addCategory(QStringLiteral("Coins"));
    const qint64 apples = addCategory(QStringLiteral("Äpfel"));
    qint64 found = -1;
    // The match ignores case, also for Ä and ä, but must be the whole name: "Coin" finds nothing
    // and gives 0.
    QVERIFY(CategoryTable::findSibling(*m_db, QStringLiteral("cOINS"), 0, 0, &found, nullptr));
    QCOMPARE(found, coins);
    QVERIFY(CategoryTable::findSibling(*m_db, QStringLiteral("äPFEL"), 0, 0, &found, nullptr));
    QCOMPARE(found, apples);
    QVERIFY(CategoryTable::findSibling(*m_db, QStringLiteral("Coin"), 0, 0, &found, nullptr));
    QCOMPARE(found, 0);
    // The same name under another parent is no duplicate.
    QVERIFY(CategoryTable::findSibling(*m_db, QStringLiteral("coins"), coins, 0, &found, nullptr));
    QCOMPARE(found, 0);
}

void TestModel::findByNameAndKey()
{
    const qint64 top = addCategory(QStringLiteral("钱币"));
    const qint64 mid = addCategory(QStringLiteral("Tang"), top, 0);
    Category row;
    StoreError error;
    // The name matches without case, and the row must also fit both parents and the id; Tang under
    // top has level 2.
    QVERIFY(
        CategoryTable::findByNameAndKey(*m_db, QStringLiteral("tang"), top, 0, mid, &row, &error));
    QCOMPARE(row.id, mid);
    QCOMPARE(row.name, QStringLiteral("Tang"));
    QCOMPARE(row.level(), 2);
    QVERIFY(
        !CategoryTable::findByNameAndKey(*m_db, QStringLiteral("Song"), top, 0, mid, &row, &error));
    QVERIFY(error.isRowDeleted());
    error = StoreError();
    QVERIFY(
        !CategoryTable::findByNameAndKey(*m_db, QStringLiteral("Tang"), top, 9, mid, &row, &error));
    QVERIFY(error.isRowDeleted());
}

void TestModel::renameAndRemove()
{
    const qint64 id = addCategory(QStringLiteral("旧"));
    StoreError error;
    // The name is stored as given, including its spaces.
    QVERIFY(CategoryTable::rename(*m_db, id, QStringLiteral(" 新 "), &error));
    QCOMPARE(TestDatabase::scalar(m_path, QStringLiteral("SELECT fname FROM fl WHERE id=?"), {id})
                 .toString(),
             QStringLiteral(" 新 "));
    QVERIFY(CategoryTable::remove(*m_db, id, &error));
    QVERIFY(!CategoryTable::rename(*m_db, id, QStringLiteral("x"), &error));
    QVERIFY(error.isRowDeleted());
    error = StoreError();
    QVERIFY(!CategoryTable::remove(*m_db, id, &error));
    QVERIFY(error.isRowDeleted());
}

void TestModel::childAndDescendantCounts()
{
    const qint64 a = addCategory(QStringLiteral("A"));
    const qint64 a1 = addCategory(QStringLiteral("A1"), a, 0);
    addCategory(QStringLiteral("A2"), a, 0);
    addCategory(QStringLiteral("A1x"), a, a1);
    const qint64 b = addCategory(QStringLiteral("B"));
    qint64 n = -1;
    // childCount counts only direct children: A1 and A2 under a. descendantCount also counts A1x,
    // giving 3.
    QVERIFY(CategoryTable::childCount(*m_db, a, 1, &n, nullptr));
    QCOMPARE(n, 2);
    QVERIFY(CategoryTable::descendantCount(*m_db, a, 1, &n, nullptr));
    QCOMPARE(n, 3);
    QVERIFY(CategoryTable::childCount(*m_db, a1, 2, &n, nullptr));
    QCOMPARE(n, 1);
    QVERIFY(CategoryTable::descendantCount(*m_db, a1, 2, &n, nullptr));
    QCOMPARE(n, 1);
    QVERIFY(CategoryTable::childCount(*m_db, b, 1, &n, nullptr));
    QCOMPARE(n, 0);
    // Asked at level 3, a1 has nothing below it.
    QVERIFY(CategoryTable::descendantCount(*m_db, a1, 3, &n, nullptr));
    QCOMPARE(n, 0);
}

void TestModel::renumberFailureLeavesPids()
{
    const qint64 a = addCategory(QStringLiteral("甲"));
    const qint64 b = addCategory(QStringLiteral("乙"));
    const qint64 c = addCategory(QStringLiteral("丙"));
    // pids 10, 20 and 30 are set directly, so the renumbering below must visibly rewrite them.
    for (auto [id, pid] : {std::pair{a, 10}, std::pair{b, 20}, std::pair{c, 30}})
        QVERIFY(TestDatabase::exec(m_path, QStringLiteral("UPDATE fl SET pid=? WHERE id=?"),
                                   {pid, id}));
    QList<Category> rows;
    QVERIFY(CategoryTable::siblings(*m_db, 0, 0, &rows, nullptr));
    QList<qint64> ids;
    for (const Category& r : rows)
        ids.append(r.id);
    QCOMPARE(ids, QList<qint64>({a, b, c}));
    // Moving the third id up one gives {a, c, b}; renumbering sets each pid to its position plus
    // one.
    const QList<qint64> moved = MovePlan::exchanged(ids, 2, -1); // the third one up

    // A write that fails halfway: the rows written before it go back too.
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF pid "
                                                      "ON fl WHEN NEW.id = %1 BEGIN SELECT "
                                                      "RAISE(ABORT, 'refused'); END")
                                           .arg(b)));
    {
        Transaction t(*m_db);
        QVERIFY(t.isActive());
        StoreError error;
        // In the order {a, c, b}, a and c are written before b is refused; the guard's rollback
        // must restore 10 and 30.
        QVERIFY(!CategoryTable::renumberSiblings(*m_db, 0, 0, moved, &error));
        QVERIFY2(error.text().contains(QLatin1String("refused")), qPrintable(error.text()));
        QCOMPARE(error.code(), SQLITE_CONSTRAINT);
    }
    QCOMPARE(pidOf(a), 10);
    QCOMPARE(pidOf(b), 20);
    QCOMPARE(pidOf(c), 30);

    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("DROP TRIGGER refuse")));
    {
        Transaction t(*m_db);
        QVERIFY(CategoryTable::renumberSiblings(*m_db, 0, 0, moved, nullptr));
        QVERIFY(t.commit());
    }
    // In their order before the move: 1, 3, 2.
    QCOMPARE(pidOf(a), 1);
    QCOMPARE(pidOf(b), 3);
    QCOMPARE(pidOf(c), 2);

    // A row that is not a sibling is refused, and nothing is written.
    const qint64 child = addCategory(QStringLiteral("子"), a, 0);
    {
        Transaction t(*m_db);
        StoreError error;
        // child is under a, not at the top level, so the call fails with RowDeleted and c keeps
        // pid 2.
        QVERIFY(!CategoryTable::renumberSiblings(*m_db, 0, 0, {c, child}, &error));
        QVERIFY(error.isRowDeleted());
    }
    QCOMPARE(pidOf(c), 2);
}

void TestModel::exchanged()
{
    const QList<qint64> ids{1, 2, 3};
    // Moving the first up, the last down or an index out of range leaves the list unchanged.
    QCOMPARE(MovePlan::exchanged(ids, 0, -1), ids);
    QCOMPARE(MovePlan::exchanged(ids, 2, 1), ids);
    QCOMPARE(MovePlan::exchanged(ids, 0, 1), QList<qint64>({2, 1, 3}));
    QCOMPARE(MovePlan::exchanged(ids, 1, -1), QList<qint64>({2, 1, 3}));
    QCOMPARE(MovePlan::exchanged(ids, 5, -1), ids);
}

void TestModel::dictionaryWrite()
{
    StoreError error;
    // With no row in dw, write fails with RowDeleted, adds no row, and leaves the caller to report
    // it.
    QVERIFY(!DictionaryTable::write(*m_db, 7, QStringLiteral("克"), &error));
    QVERIFY(error.isRowDeleted()); // no row yet: the caller says so
    QCOMPARE(TestDatabase::scalar(m_path, QStringLiteral("SELECT COUNT(*) FROM dw")).toInt(), 0);
    QStringList texts;
    QVERIFY(DictionaryTable::load(*m_db, &texts, &error));
    TestDatabase::exec(m_path, QStringLiteral("INSERT INTO dw (dw7) VALUES ('旧')"));
    QVERIFY(DictionaryTable::write(*m_db, FieldTable::byColumn(QStringLiteral("zl"))->dictionary,
                                   QStringLiteral("克\r\n两"), &error));
    // The newest row takes the text, with CR LF kept, while the oldest row's dw7 reads back empty.
    QCOMPARE(TestDatabase::scalar(m_path, QStringLiteral("SELECT dw7 FROM dw ORDER BY id DESC"))
                 .toString(),
             QStringLiteral("克\r\n两"));
    QCOMPARE(
        TestDatabase::scalar(m_path, QStringLiteral("SELECT dw7 FROM dw ORDER BY id")).toString(),
        QString());
    // Dictionary 16 fails with an error other than RowDeleted.
    QVERIFY(!DictionaryTable::write(*m_db, 16, QStringLiteral("x"), &error));
    QVERIFY(!error.isRowDeleted());
}

void TestModel::searchBuild_data()
{
    // Each row sets the criteria and gives the exact WHERE and ORDER BY that SearchQuery must
    // build after "SELECT id FROM cp WHERE ".
    QTest::addColumn<qint64>("f1");
    QTest::addColumn<qint64>("f2");
    QTest::addColumn<qint64>("f3");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("hasNumber");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QVariantList>("binds");

    const qint64 big = (Q_INT64_C(1) << 32) + 1;
    QTest::newRow("fresh start") << qint64(0) << qint64(0) << qint64(0) << 0 << "" << false
                                 << qint64(0) << "id"
                                 << "(del=0) ORDER BY id" << QVariantList{};
    QTest::newRow("levels") << qint64(1) << qint64(2) << qint64(3) << 0 << "" << false << qint64(0)
                            << "id"
                            << "(del=0) AND (f1=?) AND (f2=?) AND (f3=?) ORDER BY id"
                            << QVariantList{1, 2, 3};
    QTest::newRow("ids beyond 32 bits")
        << big << big + 1 << qint64(0) << 0 << "" << false << qint64(0) << "id"
        << "(del=0) AND (f1=?) AND (f2=?) ORDER BY id" << QVariantList{big, big + 1};
    // f2 and f3 are dropped when f1 is 0, so only (del=0) remains.
    QTest::newRow("level 2 without level 1")
        << qint64(0) << qint64(2) << qint64(3) << 0 << "" << false << qint64(0) << "id"
        << "(del=0) ORDER BY id" << QVariantList{};
    QTest::newRow("keyword without field")
        << qint64(0) << qint64(0) << qint64(0) << 0 << "abc" << false << qint64(0) << "id"
        << "(del=0) ORDER BY id" << QVariantList{};
    // The number, 42, is given apart from the keyword text "0042", and the id condition binds it.
    QTest::newRow("id as number") << qint64(0) << qint64(0) << qint64(0) << 1 << "0042" << true
                                  << qint64(42) << "id"
                                  << "(del=0) AND (id=?) ORDER BY id" << QVariantList{42};
    QTest::newRow("id beyond 32 bits")
        << qint64(0) << qint64(0) << qint64(0) << 1 << "" << true << big << "id"
        << "(del=0) AND (id=?) ORDER BY id" << QVariantList{big};
    // Any order other than id gets id added as a tie-break: "ud, id".
    QTest::newRow("quantity as number")
        << qint64(0) << qint64(0) << qint64(0) << 4 << "7" << true << qint64(7) << "ud"
        << "(del=0) AND (sl=?) ORDER BY ud, id" << QVariantList{7};
    QTest::newRow("quantity zero")
        << qint64(0) << qint64(0) << qint64(0) << 4 << "0" << true << qint64(0) << "sl"
        << "(del=0) AND (sl=?) ORDER BY sl, id" << QVariantList{0};
    QTest::newRow("number field without number")
        << qint64(0) << qint64(0) << qint64(0) << 4 << "" << false << qint64(0) << "id"
        << "(del=0) ORDER BY id" << QVariantList{};
    QTest::newRow("contains") << qint64(5) << qint64(0) << qint64(0) << 2 << "通宝" << false
                              << qint64(0) << "sl"
                              << "(del=0) AND (f1=?) AND (name LIKE ? ESCAPE '\\') ORDER BY sl, id"
                              << QVariantList{5, "%通宝%"};
    // %, _ and the backslash are escaped with a backslash and the whole text is wrapped in %, so
    // "5%_\x" becomes "%5\%\_\\x%".
    QTest::newRow("wildcards literal")
        << qint64(0) << qint64(0) << qint64(0) << 12 << "5%_\\x" << false << qint64(0) << "id"
        << "(del=0) AND (xx LIKE ? ESCAPE '\\') ORDER BY id" << QVariantList{"%5\\%\\_\\\\x%"};
    QTest::newRow("quote bound") << qint64(0) << qint64(0) << qint64(0) << 3 << "a'b" << false
                                 << qint64(0) << "id"
                                 << "(del=0) AND (bh LIKE ? ESCAPE '\\') ORDER BY id"
                                 << QVariantList{"%a'b%"};
    QTest::newRow("material") << qint64(0) << qint64(0) << qint64(0) << 8 << "铜" << false
                              << qint64(0) << "id"
                              << "(del=0) AND (cz LIKE ? ESCAPE '\\') ORDER BY id"
                              << QVariantList{"%铜%"};
    QTest::newRow("field out of range")
        << qint64(0) << qint64(0) << qint64(0) << 13 << "x" << false << qint64(0) << "id"
        << "(del=0) ORDER BY id" << QVariantList{};
    // An unknown order column falls back to id.
    QTest::newRow("other order") << qint64(0) << qint64(0) << qint64(0) << 0 << "" << false
                                 << qint64(0) << "zz"
                                 << "(del=0) ORDER BY id" << QVariantList{};
}

void TestModel::searchBuild()
{
    QFETCH(qint64, f1);
    QFETCH(qint64, f2);
    QFETCH(qint64, f3);
    QFETCH(int, field);
    QFETCH(QString, keyword);
    QFETCH(bool, hasNumber);
    QFETCH(qint64, number);
    QFETCH(QString, order);
    QFETCH(QString, where);
    QFETCH(QVariantList, binds);
    store::SearchCriteria c;
    c.f1 = f1;
    c.f2 = f2;
    c.f3 = f3;
    c.fieldIndex = field;
    c.keyword = keyword;
    c.hasNumber = hasNumber;
    c.number = number;
    c.orderBy = order;
    const store::SearchQuery q = store::SearchQuery::build(c);
    // The full SQL must match exactly; values appear only as ? placeholders.
    QCOMPARE(q.sql, QStringLiteral("SELECT id FROM cp WHERE ") + where);
    QCOMPARE(q.binds.size(), binds.size());
    for (int i = 0; i < binds.size(); ++i)
        QCOMPARE(q.binds[i].toString(), binds[i].toString());
}

void TestModel::searchOrdersAndCount()
{
    store::SearchCriteria c;
    const QString head = QStringLiteral("SELECT id FROM cp WHERE (del=0) ORDER BY ");
    // The reverse query turns every ORDER BY term to DESC, including the id tie-break.
    QCOMPARE(store::SearchQuery::build(c).reverseSql, head + QStringLiteral("id DESC"));
    c.orderBy = QStringLiteral("ud");
    QCOMPARE(store::SearchQuery::build(c).reverseSql, head + QStringLiteral("ud DESC, id DESC"));
    c.orderBy = QStringLiteral("sl");
    QCOMPARE(store::SearchQuery::build(c).reverseSql, head + QStringLiteral("sl DESC, id DESC"));
    QCOMPARE(store::SearchQuery::build(c).countSql,
             QStringLiteral("SELECT count(*) FROM cp WHERE (del=0)"));

    // The unfiltered search counts the table and takes away the rows left out.
    store::SearchAids aids;
    aids.goneIndex = true;
    // With goneIndex and no filter, the count query uses cp_gone.
    QVERIFY(store::SearchQuery::build(c, aids).countSql.contains(QLatin1String("cp_gone")));
    c.f1 = 3;
    // With a filter, the count falls back to the plain filtered count.
    QCOMPARE(store::SearchQuery::build(c, aids).countSql,
             QStringLiteral("SELECT count(*) FROM cp WHERE (del=0) AND (f1=?)"));

    // With the text index the rows come from it and LIKE still decides.
    aids.textIndex = true;
    c.fieldIndex = 2;
    c.keyword = QStringLiteral("青花");
    const store::SearchQuery q = store::SearchQuery::build(c, aids);
    // The text index only narrows the rows through MATCH; the LIKE condition still makes the final
    // choice.
    QCOMPARE(q.sql, QStringLiteral("SELECT id FROM cp WHERE (del=0) AND (f1=?) AND (id IN (SELECT "
                                   "rowid FROM cp_fts WHERE cp_fts MATCH ?)) AND (name LIKE ? "
                                   "ESCAPE '\\') ORDER BY sl, id"));
    QCOMPARE(q.binds.size(), 3);
    QCOMPARE(q.binds.at(1).toString(), QStringLiteral("ge99d92e88ab1"));
    QCOMPARE(q.binds.at(2).toString(), QStringLiteral("%青花%"));
}

void TestModel::searchRun()
{
    const QString insert =
        QStringLiteral("INSERT INTO cp (name, sl, f1, ud, del) VALUES (?, ?, ?, ?, ?)");
    // These four inserts into the fresh table get ids 1 to 4; the fourth has del 1.
    TestDatabase::exec(m_path, insert, {QStringLiteral("开元通宝"), 3, 1, "2026-01-03", 0});
    TestDatabase::exec(m_path, insert, {QStringLiteral("100%纯银"), 1, 1, "2026-01-01", 0});
    TestDatabase::exec(m_path, insert, {QStringLiteral("乾隆通宝"), 2, 2, "2026-01-02", 0});
    TestDatabase::exec(m_path, insert, {QStringLiteral("已删通宝"), 9, 1, "2026-01-09", 1});

    auto ids = [this](const store::SearchCriteria& c) {
        QList<qint64> out;
        StoreError error;
        // RecordSet::All asks for every id at once, so moving to the end visits each row.
        auto rs = store::SearchQuery::run(*m_db, c, &error, RecordSet::All);
        if (!rs)
            return out;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            out.append(rs->currentId());
        return out;
    };
    store::SearchCriteria c;
    QCOMPARE(ids(c), QList<qint64>({1, 2, 3}));
    c.fieldIndex = 2;
    c.keyword = QStringLiteral("通宝");
    // 通宝 appears in the names of rows 1, 3 and 4, but row 4 is deleted.
    QCOMPARE(ids(c), QList<qint64>({1, 3}));
    c.f1 = 1;
    QCOMPARE(ids(c), QList<qint64>({1}));
    c.f1 = 0;
    c.keyword = QStringLiteral("0%");
    QCOMPARE(ids(c), QList<qint64>({2})); // "%" matches itself only
    c.keyword.clear();
    c.orderBy = QStringLiteral("ud");
    // Ordered by ud: 01-01 is row 2, 01-02 is row 3, 01-03 is row 1.
    QCOMPARE(ids(c), QList<qint64>({2, 3, 1}));
    c.fieldIndex = 4;
    c.hasNumber = true;
    c.number = 2;
    // Field index 4 with number 2 matches sl = 2, which only row 3 has.
    QCOMPARE(ids(c), QList<qint64>({3}));

    // A count of rows the set does not hold: deleted rows stay out of it.
    store::SearchCriteria all;
    all.orderBy = QStringLiteral("sl");
    StoreError error;
    auto paged = store::SearchQuery::run(*m_db, all, &error, 1);
    QVERIFY2(paged, qPrintable(error.description()));
    QVERIFY(paged->isPaged());
    // The count covers the three in-use rows, not the row with del 1.
    QCOMPARE(paged->recordCount(), 3);
    paged->moveLast();
    // Ordered by sl, the last in-use row is row 1, with sl 3.
    QCOMPARE(paged->currentId(), 1);
}

XIULAN_TEST_MAIN(TestModel)
#include "tst_model.moc"
