#pragma once

#include <QString>

// xiulan --copy-collection FROM TO: a whole collection from a file to an
// empty server database, from a server to a new file, or from one server
// to another (each a file path or a postgresql:// address). Prints its
// progress and returns an exit code of ToolOutput.
namespace CollectionCopyCommand {

int run(const QString& from, const QString& to, const QString& emptyCollection);

} // namespace CollectionCopyCommand
