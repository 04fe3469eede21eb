#pragma once

#include <QString>
#include <QtCore/qnamespace.h>

// What an entry of the attachment list names: a stored name relative to the
// attachment folder ("202612\12_a.jpg"), or, while editing, the absolute path
// of a file chosen with the add command and not copied yet.
namespace AttachmentEntry {

// Entries of files added in this edit carry true under this role.
constexpr int PendingRole = Qt::UserRole + 1;
// Entries read from the item's stored list carry true under this role:
// whatever they hold, a save never copies the file they name.
constexpr int StoredRole = Qt::UserRole + 2;

// An entry that reads as a file not copied yet (an absolute path).
bool looksPending(const QString& entry);

// The file an entry names; the empty text for a stored name that would
// resolve outside the attachment folder, and for an absolute path that was
// not added in this edit (pending false), so a crafted fj cannot reach it.
QString fullPath(const QString& dataPath, const QString& entry, bool pending);

// Tried as a picture: the last four characters of the path, in lower case,
// are ".gif", ".jpg", ".bmp", ".tif" or ".png".
bool isPictureName(const QString& path);

} // namespace AttachmentEntry
