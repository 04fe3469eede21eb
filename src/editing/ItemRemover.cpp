#include "editing/ItemRemover.h"
#include "editing/EditingLog.h"

#include "editing/ItemSaver.h"
#include "store/ItemWrites.h"
#include "store/StorePaths.h"

#include <QFile>
#include <QFileInfo>

ItemRemover::Result ItemRemover::remove(Database& db, qint64 id, const QStringList& entries,
                                        const QString& dataPath)
{
    Result result;
    QString error;
    if (!ItemWrites::begin(db, &error) || !ItemWrites::remove(db, id, &error) ||
        !ItemWrites::commit(db, &error)) {
        ItemWrites::rollback(db);
        result.error = error;
        return result;
    }
    result.ok = true;
    for (const QString& entry : entries) {
        if (entry.isEmpty() || ItemSaver::isPending(entry))
            continue;
        const QString path = StorePaths::attachmentPath(dataPath, entry);
        if (path.isEmpty()) {
            qCWarning(lcEditing) << "entry outside the attachment folder kept:" << entry;
            continue;
        }
        const QFileInfo file(path);
        if (!file.exists() && !file.isSymLink())
            continue;
        if (!QFile::remove(path)) {
            qCWarning(lcEditing) << "attachment not deleted:" << path;
            result.notDeleted.append(entry);
        }
    }
    return result;
}
