#pragma once

#include "files/FileError.h"

#include <QString>

// What a path names, looked at without opening it: opening a FIFO blocks,
// and reading a folder or a device as a file gives errors that say nothing.
class FileKind {
public:
    enum class Kind { Missing, Regular, Folder, Fifo, Socket, CharDevice, BlockDevice, Other };

    // Follows symbolic links; a link that points nowhere is Missing, a link
    // loop an error.
    static FileKind of(const QString& path, FileError* error = nullptr);
    // From the st_mode of a stat(2) result.
    static FileKind fromMode(unsigned mode);

    Kind kind() const { return m_kind; }
    bool isRegular() const { return m_kind == Kind::Regular; }
    bool isMissing() const { return m_kind == Kind::Missing; }
    // "一个文件夹", "一个命名管道（FIFO）" ...; empty for a regular or missing file.
    QString noun() const;
    // The refusal of anything but a regular file (none for a regular or
    // missing one): "“/a/b”不是普通文件，而是一个文件夹".
    FileError refusal(const QString& path) const;

private:
    Kind m_kind = Kind::Missing;
};
