#pragma once

#include <QString>

// A private collection is read by its owner only: folders of ours 0700,
// files 0600. Only what the user owns is changed (never through a link), and
// only permission bits are taken away, so nothing is lost and the owner keeps
// every right. Failures are logged, never fatal: a file that stays readable
// is no reason not to open the collection.
namespace PrivateFiles {

// Creates the folder (and the ones above it) if missing; then 0700.
bool makeFolder(const QString& path);
// Takes group and other bits off a folder or a regular file.
void tighten(const QString& path);
// An empty file 0600 where none is, so what writes it later keeps that mode.
void createEmpty(const QString& path);
// The collection file, its journal, log and shared memory files, its backup
// and its attachment folder.
void tightenCollection(const QString& dataPath);

} // namespace PrivateFiles
