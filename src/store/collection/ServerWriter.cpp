#include "store/collection/ServerWriter.h"

#include "store/attachments/ItemSaveFiles.h"
#include "store/attachments/StorePaths.h"
#include "store/collection/Collection.h"
#include "store/collection/MirroredImport.h"
#include "store/collection/ServerMirror.h"
#include "store/database/CategoryTable.h"
#include "store/database/ItemTable.h"
#include "store/model/AttachmentList.h"
#include "store/model/StoreLog.h"

#include <QFile>

namespace {

bool failed(const StoreError& why, StoreError* error)
{
    why.reportTo(error);
    return false;
}

} // namespace

ServerWriter::ServerWriter(Collection& copy, ServerMirror& mirror) : m_copy(copy), m_mirror(mirror)
{
}

bool ServerWriter::canWrite() const
{
    return m_copy.isOpen() && m_mirror.canWrite();
}

QString ServerWriter::dataPath() const
{
    return m_copy.path();
}

qint64 ServerWriter::editVersion(qint64 id, qint64 began) const
{
    const auto own = m_ownChanges.constFind(id);
    return own != m_ownChanges.cend() && own->from == began ? own->to : began;
}

// The row, the new files and the list naming them commit on the server
// together; the staged copies are then placed in the working copy's folder,
// so the copy need not fetch them back.
ItemSaveResult ServerWriter::writeItem(const ItemSave& request, ItemSaveFiles& files)
{
    ItemSaveResult result;
    Item item = request.item;
    const QString now = Item::dateText(request.now);
    if (request.adding)
        item.ad = now;
    item.ud = now;
    item.del = 0;
    ServerCollection::ItemWrite write;
    write.adding = request.adding;
    write.version = request.adding ? 0 : editVersion(item.id, request.version);
    QString fjText;
    const auto listed = [&](qint64 id) {
        fjText = files.name(id, files.taken(), &result.failures).text();
        return fjText;
    };
    if (!files.hasPending()) {
        item.fj = listed(item.id);
    } else {
        write.attach = [&](qint64 id, QString* fj, QList<QPair<QString, QString>>* named,
                           StoreError*) {
            *fj = listed(id);
            *named = files.named();
            return true;
        };
    }
    write.item = item;
    const auto place = [&](qint64 id) {
        AttachmentStaging::Error why;
        if (!files.hasPending() || !files.prepare(id, &why))
            return; // the copy fetches them from the server
        if (!files.place().isEmpty())
            qCInfo(lcStore) << "attachments left to the server copy";
    };
    qint64 id = 0;
    StoreError error;
    if (!m_mirror.writeItem(write, place, &id, &error)) {
        result.conflict = error.isConflict();
        result.deletedMeanwhile = !request.adding && error.isRowDeleted();
        result.error = error.description();
        return result;
    }
    m_ownChanges.remove(id);
    result.ok = true;
    result.id = id;
    result.fj = fjText;
    result.entries = files.entries();
    return result;
}

// The row and its files go on the server; the working copy follows.
ItemRemoval ServerWriter::removeItem(qint64 id, const QStringList&)
{
    ItemRemoval result;
    StoreError error;
    result.ok = m_mirror.removeItem(id, &error);
    result.error = error.description();
    if (result.ok)
        m_ownChanges.remove(id);
    return result;
}

bool ServerWriter::removeAttachment(qint64 itemId, const QString& storedName, QString* newFj,
                                    StoreError* error)
{
    Database* copy = m_copy.database();
    if (!copy)
        return failed(StoreError::notOpen(), error);
    Item item;
    StoreError e;
    if (!ItemTable::load(*copy, itemId, &item, &e))
        return failed(e, error);
    const QString fj = AttachmentList::parse(item.fj).without(storedName).text();
    const qint64 from = m_mirror.version(itemId);
    qint64 to = 0;
    if (!m_mirror.server().removeAttachment(itemId, from, storedName, fj, &to, &e))
        return failed(e, error);
    // The edit that removed it saves next with the version it began from.
    OwnChange& own = m_ownChanges[itemId];
    if (own.to != from)
        own.from = from;
    own.to = to;
    const QString path = StorePaths::attachmentPath(m_copy.path(), storedName);
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        qCInfo(lcStore) << "removed attachment's copy left:" << path;
    if (newFj)
        *newFj = fj;
    return true;
}

// The server checks the parent and the twin again in the same transaction.
bool ServerWriter::addCategory(const NewCategory& category, qint64* id, StoreError* error)
{
    Database* copy = m_copy.database();
    if (!copy)
        return failed(StoreError::notOpen(), error);
    qint64 twin = 0;
    StoreError e;
    if (!CategoryTable::findSibling(*copy, category.name, category.fis1, category.fis2, &twin, &e))
        return failed(e, error);
    if (twin != 0)
        return failed(StoreError::duplicate(), error);
    return m_mirror.server().addCategory(category.name, category.fis1, category.fis2, id, error);
}

bool ServerWriter::renameCategory(const CategoryKey& key, const QString& oldName,
                                  const QString& newName, StoreError* error)
{
    ServerCollection& server = m_mirror.server();
    // The name the user began from must still be the server's.
    if (server.categoryNames().name(key.id) != oldName)
        return failed(StoreError::server(StoreError::Kind::Conflict, oldName), error);
    Database* copy = m_copy.database();
    qint64 twin = 0;
    StoreError e;
    if (copy && !CategoryTable::findSibling(*copy, newName, key.fis1, key.fis2, &twin, &e))
        return failed(e, error);
    if (twin != 0 && twin != key.id)
        return failed(StoreError::duplicate(), error);
    return server.renameCategory(key.id, server.categoryVersion(key.id), newName, error);
}

// What the copy knows refuses at once; the server checks again in the same
// transaction, and a sub-category or an item filed there meanwhile is a conflict.
bool ServerWriter::removeCategory(const CategoryKey& key, const QString&,
                                  CategoryContents* contents, StoreError* error)
{
    Database* copy = m_copy.database();
    if (!copy)
        return failed(StoreError::notOpen(), error);
    CategoryContents found;
    StoreError e;
    if (!CategoryTable::childCount(*copy, key.id, key.level, &found.children, &e) ||
        !ItemTable::countInCategory(*copy, key.id, &found.items, &e))
        return failed(e, error);
    if (!found.isEmpty()) {
        if (contents)
            *contents = found;
        return false;
    }
    ServerCollection& server = m_mirror.server();
    return server.removeCategory(key.id, server.categoryVersion(key.id), error);
}

// The siblings as this window knows them; the server refuses the order when
// another cataloguer changed them meanwhile.
bool ServerWriter::moveCategory(const CategoryKey& key, bool up, SiblingMove* move,
                                StoreError* error)
{
    Database* copy = m_copy.database();
    if (!copy)
        return failed(StoreError::notOpen(), error);
    QList<Category> siblings;
    StoreError e;
    if (!CategoryTable::siblings(*copy, key.fis1, key.fis2, &siblings, &e))
        return failed(e, error);
    move->siblings = siblings.size();
    if (siblings.size() < 2)
        return true;
    const MovePlan plan = MovePlan::make(siblings, key.id, up);
    move->outcome = plan.outcome;
    if (plan.outcome != MovePlan::Outcome::Moved)
        return true;
    if (!m_mirror.server().reorderCategories(key.fis1, key.fis2, plan.order, &e) ||
        !CategoryTable::descendantCount(*copy, plan.neighbour, key.level, &move->descendants, &e))
        return failed(e, error);
    return true;
}

// Written only if nobody changed the list since it was read; the working copy follows.
bool ServerWriter::writeDictionary(int column, const QString& text, StoreError* error)
{
    return m_mirror.server().writeDictionary(column, text, error);
}

std::unique_ptr<ImportTarget> ServerWriter::importTarget()
{
    ServerConnection* conn = m_mirror.server().connection();
    if (!conn)
        return nullptr;
    // The staged files are placed in the working copy's folder, which then
    // need not fetch them back.
    return std::make_unique<MirroredImport>(m_mirror, *conn, m_copy.path());
}
