#pragma once

#include "files/FileError.h"

#include <QByteArray>
#include <QString>

// The steps every safe write is made of: flushing to disk and putting a
// finished file in place under its name.
namespace FileSystem {

QByteArray encoded(const QString& path);
// True when anything is there, also a link that points nowhere.
bool existsOrLink(const QString& path);

// Writes all of data to fd, again where a write was cut short or
// interrupted; a failure is reported as a write to path.
bool writeAll(int fd, const char* data, qint64 size, const QString& path, FileError* error);

// fsync of an open file.
bool syncFile(int fd, const QString& path, FileError* error);
// fsync of a folder, so that a rename or a new name in it is on the disk.
bool syncFolder(const QString& folder, FileError* error);
// fsync of the whole file system that holds path (after many small files).
bool syncFileSystem(const QString& path, FileError* error);

// Renames from over to (replacing what is there), then flushes the folder
// unless the caller flushes the whole file system afterwards (many small
// files: a flush of the folder per file costs more than the copies). A
// folder that cannot be flushed after the rename is only logged.
bool replace(const QString& from, const QString& to, FileError* error, bool flushFolder = true);

// How placeWithoutReplacing() goes about it.
struct Placing {
    // Flush the folder afterwards; off when the caller flushes the folder
    // once after many files.
    bool flushFolder = true;
    // Where the link cannot stand in for any reason but a taken name (too
    // many links, no right to link, ...), the check before the rename is
    // tried as well, not only on a file system without links: for a move
    // that has to succeed whenever it can.
    bool renameWhenLinkFails = false;
};
// Gives from the name to unless something is there (EEXIST), then flushes
// the folder. Where the file system has no such rename, a hard link (which
// fails on an existing name as well) stands in, and without links a check
// just before the rename.
bool placeWithoutReplacing(const QString& from, const QString& to, FileError* error,
                           const Placing& how = {});

} // namespace FileSystem
