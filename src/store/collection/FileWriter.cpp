#include "store/collection/FileWriter.h"

#include "store/attachments/ItemSaveFiles.h"
#include "store/attachments/StorePaths.h"
#include "store/collection/Collection.h"
#include "store/collection/CollectionImport.h"
#include "store/collection/CollectionWrite.h"
#include "store/database/CategoryTable.h"
#include "store/database/DictionaryTable.h"
#include "store/database/ItemTable.h"
#include "store/model/StoreLog.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Fails a write: the error to the caller, false.
bool failed(const StoreError& why, StoreError* error)
{
    why.reportTo(error);
    return false;
}

// The first error of a write that ended false: its own, else the transaction's.
bool failedWrite(const StoreError& why, const CollectionWrite& write, StoreError* error)
{
    return failed(why.isError() ? why : write.error(), error);
}

// A free name beside the file, for the time between the move and the commit.
QString asideName(const QString& filePath)
{
    const QFileInfo info(filePath);
    const QString base = info.absolutePath() + QStringLiteral("/.") + info.fileName();
    QString name = base + QStringLiteral(".removing");
    for (int k = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++k)
        name = base + QStringLiteral(".removing%1").arg(k);
    return name;
}

} // namespace

FileWriter::FileWriter(Collection& collection) : m_collection(collection) {}

bool FileWriter::canWrite() const
{
    return m_collection.isOpen();
}

QString FileWriter::dataPath() const
{
    return m_collection.path();
}

// The order keeps a kill at any moment harmless (the files are staged already):
// 1. one transaction writes the row, whose id names the files, and the list
//    of staged files and their names reaches the disk;
// 2. fj is written and the transaction committed;
// 3. only then are the files moved into their month folders.
// A kill before 2 leaves staged files that no item names: the next start
// removes them. A kill after 2 leaves a list whose item names them: the next
// start finishes the moves. A failure before 2 removes the staged files.
ItemSaveResult FileWriter::writeItem(const ItemSave& request, ItemSaveFiles& files)
{
    ItemSaveResult result;
    StoreError error;
    auto fail = [&result](const QString& description) {
        result.ok = false;
        result.error = description;
        return result;
    };

    // 1
    CollectionWrite transaction(m_collection);
    if (!transaction.isActive())
        return fail(transaction.error().description());
    Database& db = transaction.db();

    // Another program's change since the edit began is not overwritten unasked.
    if (!request.adding && request.original && !request.overwrite) {
        bool same = false;
        if (!ItemTable::unchangedSince(db, *request.original, &same, &error))
            return fail(error.description());
        if (!same) {
            result.changedMeanwhile = true;
            return fail(QString());
        }
    }

    Item item = request.item;
    const QString now = Item::dateText(request.now);
    if (request.adding)
        item.ad = now;
    item.ud = now;
    item.del = 0;
    item.fj = QStringLiteral("|"); // written with the names below
    qint64 id = item.id;
    QStringList taken = files.taken();
    if (!request.adding) {
        // Names the stored list still holds stay its own, even with their files gone.
        Item stored;
        if (ItemTable::load(db, id, &stored, nullptr))
            taken += stored.attachments();
    }
    if (request.adding ? !ItemTable::insert(db, item, &id, &error)
                       : !ItemTable::update(db, item, &error))
        return fail(error.description());

    const AttachmentList fj = files.name(id, taken, &result.failures);
    AttachmentStaging::Error prepareError;
    if (!files.prepare(id, &prepareError))
        return fail(prepareError.description());

    // 2
    transaction.itemChanged(id);
    if (!ItemTable::setAttachments(db, id, fj.text(), &error) || !transaction.commit(&error))
        return fail(error.description());

    // 3
    result.failures += files.place();
    result.ok = true;
    result.id = id;
    result.fj = fj.text();
    result.entries = files.entries();
    return result;
}

ItemRemoval FileWriter::removeItem(qint64 id, const QStringList& entries)
{
    ItemRemoval result;
    {
        StoreError error;
        CollectionWrite transaction(m_collection);
        if (transaction.isActive())
            transaction.itemChanged(id);
        if (!transaction.isActive() || !ItemTable::remove(transaction.db(), id, &error) ||
            !transaction.commit(&error)) {
            result.error = (error.isError() ? error : transaction.error()).description();
            return result;
        }
    }
    // The row is gone for good: only now may its files go.
    result.ok = true;
    for (const QString& entry : entries) {
        if (entry.isEmpty() || ItemSave::isPending(entry))
            continue;
        const QString path = StorePaths::attachmentPath(m_collection.path(), entry);
        if (path.isEmpty()) {
            qCWarning(lcStore) << "entry outside the attachment folder kept:" << entry;
            continue;
        }
        const QFileInfo file(path);
        if (!file.exists() && !file.isSymLink())
            continue;
        if (!QFile::remove(path)) {
            qCWarning(lcStore) << "attachment not deleted:" << path;
            result.notDeleted.append(entry);
        }
    }
    return result;
}

// The file is moved aside, fj written in a transaction, and the moved file
// deleted after the commit; on any failure the file is put back.
bool FileWriter::removeAttachment(qint64 itemId, const QString& storedName, QString* newFj,
                                  StoreError* error)
{
    const QString filePath = StorePaths::attachmentPath(m_collection.path(), storedName);
    if (filePath.isEmpty())
        return failed(StoreError::rowDeleted(), error);
    CollectionWrite transaction(m_collection);
    if (!transaction.isActive())
        return failed(transaction.error(), error);
    Database& db = transaction.db();
    Item item;
    StoreError failure;
    if (!ItemTable::load(db, itemId, &item, &failure))
        return failed(failure, error);
    const QString fj = AttachmentList::parse(item.fj).without(storedName).text();
    if (!ItemTable::setAttachments(db, itemId, fj, &failure))
        return failed(failure, error);

    const QString aside = asideName(filePath);
    QFile file(filePath);
    if (!file.rename(aside))
        return failed(StoreError::fileFailed(
                          QStringLiteral("无法删除附件文件（%1）").arg(file.errorString()), 0),
                      error);
    transaction.itemChanged(itemId);
    if (!transaction.commit(&failure)) {
        if (!QFile::rename(aside, filePath))
            qCWarning(lcStore) << "could not put back" << filePath << "from" << aside;
        return failed(failure, error);
    }
    if (!QFile::remove(aside))
        qCWarning(lcStore) << "removed attachment left behind as" << aside;
    if (newFj)
        *newFj = fj;
    return true;
}

// The checks and the write in one transaction: the parent cannot go and a
// twin cannot come between them.
bool FileWriter::addCategory(const NewCategory& category, qint64* id, StoreError* error)
{
    CollectionWrite transaction(m_collection);
    if (!transaction.isActive())
        return failed(transaction.error(), error);
    transaction.categoriesChanged();
    Database& db = transaction.db();
    StoreError e;
    // The parent is the row the window shows above: its name and its id.
    const int level = category.level();
    if (level >= 2 &&
        !CategoryTable::findByNameAndKey(db, category.parentName, level == 2 ? 0 : category.fis1, 0,
                                         level == 2 ? category.fis1 : category.fis2, nullptr, &e))
        return failed(e, error);
    qint64 twin = 0;
    if (!CategoryTable::findSibling(db, category.name, category.fis1, category.fis2, &twin, &e))
        return failed(e, error);
    if (twin != 0)
        return failed(StoreError::duplicate(), error);
    qint64 newId = 0;
    if (!CategoryTable::insert(db, category.name, category.fis1, category.fis2, &newId, &e) ||
        !transaction.commit(&e))
        return failed(e, error);
    if (id)
        *id = newId;
    return true;
}

bool FileWriter::renameCategory(const CategoryKey& key, const QString& oldName,
                                const QString& newName, StoreError* error)
{
    CollectionWrite transaction(m_collection);
    transaction.categoriesChanged();
    StoreError e;
    if (!transaction.isActive())
        return failed(transaction.error(), error);
    Database& db = transaction.db();
    // The name the user began from must still be the row's; stored exactly as typed.
    qint64 twin = 0;
    if (!CategoryTable::findByNameAndKey(db, oldName, key.fis1, key.fis2, key.id, nullptr, &e) ||
        !CategoryTable::findSibling(db, newName, key.fis1, key.fis2, &twin, &e))
        return failed(e, error);
    if (twin != 0 && twin != key.id)
        return failed(StoreError::duplicate(), error);
    if (!CategoryTable::rename(db, key.id, newName, &e) || !transaction.commit(&e))
        return failed(e, error);
    return true;
}

// Checked again with the write: another program may have filed an item under
// the category or added a sub-category since the window looked.
bool FileWriter::removeCategory(const CategoryKey& key, const QString& name,
                                CategoryContents* contents, StoreError* error)
{
    CollectionWrite transaction(m_collection);
    transaction.categoriesChanged();
    if (!transaction.isActive())
        return failed(transaction.error(), error);
    Database& db = transaction.db();
    CategoryContents found;
    StoreError e;
    if (!CategoryTable::childCount(db, key.id, key.level, &found.children, &e) ||
        !ItemTable::countInCategory(db, key.id, &found.items, &e))
        return failed(e, error);
    if (!found.isEmpty()) {
        if (contents)
            *contents = found;
        return false;
    }
    if (!CategoryTable::findByNameAndKey(db, name, key.fis1, key.fis2, key.id, nullptr, &e) ||
        !CategoryTable::remove(db, key.id, &e) || !transaction.commit(&e))
        return failed(e, error);
    return true;
}

// The whole renumbering is one transaction: a failure leaves every sibling
// where it was.
bool FileWriter::moveCategory(const CategoryKey& key, bool up, SiblingMove* move, StoreError* error)
{
    CollectionWrite transaction(m_collection);
    transaction.categoriesChanged();
    if (!transaction.isActive())
        return failed(transaction.error(), error);
    Database& db = transaction.db();
    QList<Category> siblings;
    StoreError e;
    if (!CategoryTable::siblings(db, key.fis1, key.fis2, &siblings, &e))
        return failed(e, error);
    move->siblings = siblings.size();
    if (siblings.size() < 2)
        return true;
    const MovePlan plan = MovePlan::make(siblings, key.id, up);
    move->outcome = plan.outcome;
    if (!CategoryTable::renumberSiblings(db, key.fis1, key.fis2, plan.order, &e) ||
        (plan.outcome == MovePlan::Outcome::Moved &&
         !CategoryTable::descendantCount(db, plan.neighbour, key.level, &move->descendants, &e)) ||
        !transaction.commit(&e))
        return failed(e, error);
    return true;
}

bool FileWriter::writeDictionary(int column, const QString& text, StoreError* error)
{
    CollectionWrite write(m_collection);
    StoreError e;
    if (!write.isActive() || !DictionaryTable::write(write.db(), column, text, &e))
        return failedWrite(e, write, error);
    write.dictionaryChanged();
    if (!write.commit(&e))
        return failed(e, error);
    return true;
}

std::unique_ptr<ImportTarget> FileWriter::importTarget()
{
    return std::make_unique<CollectionImport>(m_collection);
}
