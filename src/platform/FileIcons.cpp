/*
 * Asks QMimeDatabase for the file's type and returns the first of that type's two icon names the
 * current theme has. When the theme has neither, QFileIconProvider decides.
 */
#include "platform/FileIcons.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

namespace FileIcons {

QIcon iconFor(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return QFileIconProvider().icon(QFileInfo(path));
}

} // namespace FileIcons
