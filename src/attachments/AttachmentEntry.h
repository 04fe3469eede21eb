#pragma once

#include "common/AttachmentRoles.h"

#include <QString>

// What an entry of the attachment list names: a stored name relative to the
// attachment folder ("202612\12_a.jpg"), or, while editing, the absolute path
// of a file chosen with the add command and not copied yet.
namespace AttachmentEntry {

constexpr int PendingRole = AttachmentRoles::Pending;
constexpr int StoredRole = AttachmentRoles::Stored;

// An entry that reads as a file not copied yet (an absolute path).
bool looksPending(const QString& entry);

// The file an entry names; the empty text for a stored name that would
// resolve outside the attachment folder, and for an absolute path that was
// not added in this edit (pending false), so a crafted fj cannot reach it.
QString fullPath(const QString& dataPath, const QString& entry, bool pending);

} // namespace AttachmentEntry
