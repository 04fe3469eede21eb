/*
 * Resolves a list entry to a file: a leading slash marks an absolute path, used only when the
 * caller flags it pending; anything else is resolved by StorePaths under the data path.
 */
#include "attachments/AttachmentEntry.h"

#include "store/attachments/StorePaths.h"

#include <QDir>

namespace AttachmentEntry {

bool looksPending(const QString& entry)
{
    return entry.startsWith(QLatin1Char('/'));
}

QString fullPath(const QString& dataPath, const QString& entry, bool pending)
{
    if (entry.isEmpty())
        return {};
    if (looksPending(entry))
        return pending ? QDir::cleanPath(entry) : QString();
    return StorePaths::attachmentPath(dataPath, entry);
}

} // namespace AttachmentEntry
