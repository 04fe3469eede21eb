#pragma once

#include "files/FileError.h"

#include <QString>

#include <functional>

// Copies one file through a temporary file beside the target (TemporaryFile),
// so that the target name only ever holds a whole copy.
namespace FileCopy {

struct Options {
    // Replace a file of the target's name; otherwise never (EEXIST).
    bool replace = false;
    // Flush the copy to disk before it takes the name, and its folder after.
    // Many small copies that replace can instead flush the file system once
    // at the end.
    bool sync = true;
    // Permission bits of the copy; -1: as a new file gets them.
    int mode = -1;
    // Told the bytes of each piece copied; returns false to stop the copy.
    std::function<bool(qint64 bytes)> copied;
};

// False with the reason when the copy failed or was stopped (ECANCELED);
// the target is then as it was. Only a regular file is copied.
bool copy(const QString& source, const QString& target, const Options& options, FileError* error);

} // namespace FileCopy
