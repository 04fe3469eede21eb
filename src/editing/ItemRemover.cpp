/*
 * Deletes one item from a collection. On a server the mirror removes the row and its files in one
 * call, and its outcome is returned as it stands. On a local file a write transaction removes the
 * row and commits. Only after that commit are the listed attachment files deleted, one by one. A
 * file that cannot be deleted is logged and listed in notDeleted while ok stays true, so a file
 * problem never reports the committed row removal as failed.
 */
#include "editing/ItemRemover.h"
#include "editing/EditingLog.h"

#include "editing/ItemSaver.h"
#include "store/Collection.h"
#include "store/CollectionWrite.h"
#include "store/ItemTable.h"
#include "store/ServerMirror.h"
#include "store/StoreError.h"
#include "store/StorePaths.h"

#include <QFile>
#include <QFileInfo>

ItemRemover::Result ItemRemover::remove(Collection& collection, qint64 id,
                                        const QStringList& entries)
{
    // Result starts with ok false, so every early return below reports a failed delete.
    Result result;
    const QString dataPath = collection.path();
    // On a server the row and its files go there; the working copy follows.
    if (ServerMirror* server = collection.server()) {
        StoreError error;
        // The server call handles the row and its files, so notDeleted stays empty on this path.
        result.ok = server->removeItem(id, &error);
        result.error = error.description();
        return result;
    }
    {
        StoreError error;
        CollectionWrite transaction(collection);
        // itemChanged is called only on a live transaction; one that never started is caught by
        // the condition below.
        if (transaction.isActive())
            transaction.itemChanged(id);
        if (!transaction.isActive() || !ItemTable::remove(transaction.db(), id, &error) ||
            !transaction.commit(&error)) {
            // Prefers the error of the step that failed; when the transaction never became active,
            // that error is empty and the transaction's own error is described.
            result.error = (error.isError() ? error : transaction.error()).description();
            return result;
        }
    }
    // The row is gone for good: only now may its files go.
    result.ok = true;
    for (const QString& entry : entries) {
        // Pending entries are full paths chosen while editing and never copied into the store, so
        // they are not deleted.
        if (entry.isEmpty() || ItemSaver::isPending(entry))
            continue;
        const QString path = StorePaths::attachmentPath(dataPath, entry);
        // attachmentPath gives an empty path for an entry that would resolve outside the
        // attachment folder.
        if (path.isEmpty()) {
            qCWarning(lcEditing) << "entry outside the attachment folder kept:" << entry;
            continue;
        }
        const QFileInfo file(path);
        // A dangling symlink reports exists() false but is still removed; a file already gone is
        // not counted as not deleted.
        if (!file.exists() && !file.isSymLink())
            continue;
        if (!QFile::remove(path)) {
            qCWarning(lcEditing) << "attachment not deleted:" << path;
            result.notDeleted.append(entry);
        }
    }
    return result;
}
