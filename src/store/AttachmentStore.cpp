/*
 * Removes one stored attachment while keeping the file and the item's fj list in step. The list is
 * rewritten from the row read inside a collection write, the file is renamed to a hidden free name
 * beside it, and the commit follows. Only after a successful commit is the renamed file deleted; a
 * failed commit renames it back.
 */
#include "store/AttachmentStore.h"

#include "store/AttachmentList.h"
#include "store/Collection.h"
#include "store/CollectionWrite.h"
#include "store/Item.h"
#include "store/ItemTable.h"
#include "store/StoreLog.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A free name beside the file, for the time between the move and the commit.
QString asideName(const QString& filePath)
{
    const QFileInfo info(filePath);
    const QString base = info.absolutePath() + QStringLiteral("/.") + info.fileName();
    QString name = base + QStringLiteral(".removing");
    // Tries ".name.removing", then ".removing1", ".removing2" and so on; the symlink test also
    // catches a dangling link, which exists reports as absent.
    for (int k = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++k)
        name = base + QStringLiteral(".removing%1").arg(k);
    return name;
}

} // namespace

namespace AttachmentStore {

QString without(const QString& fj, const QString& name)
{
    return AttachmentList::parse(fj).without(name).text();
}

bool removeStored(Collection& collection, qint64 itemId, const QString& storedName,
                  const QString& filePath, QString* newFj, QString* error)
{
    CollectionWrite transaction(collection);
    if (!transaction.isActive()) {
        transaction.error().reportTo(error);
        return false;
    }
    Database& db = transaction.db();
    Item item;
    StoreError failure;
    if (!ItemTable::load(db, itemId, &item, &failure)) {
        failure.reportTo(error);
        return false;
    }
    const QString fj = without(item.fj, storedName);
    if (!ItemTable::setAttachments(db, itemId, fj, &failure)) {
        failure.reportTo(error);
        return false;
    }

    const QString aside = asideName(filePath);
    QFile file(filePath);
    // The move comes after the row update but before the commit, so a file that cannot be moved
    // ends the step with nothing committed.
    if (!file.rename(aside)) {
        if (error)
            *error = QStringLiteral("无法删除附件文件（%1）").arg(file.errorString());
        return false;
    }
    transaction.itemChanged(itemId);
    if (!transaction.commit(&failure)) {
        if (!QFile::rename(aside, filePath))
            qCWarning(lcStore) << "could not put back" << filePath << "from" << aside;
        failure.reportTo(error);
        return false;
    }
    // The row no longer names the file here, so a failed delete only leaves the hidden copy
    // behind, logged.
    if (!QFile::remove(aside))
        qCWarning(lcStore) << "removed attachment left behind as" << aside;
    if (newFj)
        *newFj = fj;
    return true;
}

} // namespace AttachmentStore
