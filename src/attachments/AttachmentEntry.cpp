#include "attachments/AttachmentEntry.h"

#include "store/StorePaths.h"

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

bool isPictureName(const QString& path)
{
    const QString ext = path.right(4).toLower();
    return ext == QLatin1String(".gif") || ext == QLatin1String(".jpg") ||
           ext == QLatin1String(".bmp") || ext == QLatin1String(".tif") ||
           ext == QLatin1String(".png");
}

} // namespace AttachmentEntry
