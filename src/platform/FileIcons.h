#pragma once

#include <QIcon>
#include <QString>

// The icon the desktop associates with a file's type: the icon theme's icon
// for its MIME type, else the theme's generic icon for that kind of file,
// else the file icon provider's (a generic file icon where no theme has one).
namespace FileIcons {

QIcon iconFor(const QString& path);

} // namespace FileIcons
