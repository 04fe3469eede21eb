#pragma once

#include <QtCore/qnamespace.h>

// What the items of the attachment list carry besides their text, for the
// panel that fills the list and the editor that saves it.
namespace AttachmentRoles {

// Items of files added in this edit carry true under this role.
constexpr int Pending = Qt::UserRole + 1;
// Items read from the item's stored list carry true under this role:
// whatever they hold, a save never copies the file they name.
constexpr int Stored = Qt::UserRole + 2;

} // namespace AttachmentRoles
