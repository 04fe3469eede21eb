#pragma once

#include <QString>

// Why a file cannot be read as a table.
struct TableError {
    enum class Kind {
        None,
        Missing,      // no such file
        Unreadable,   // no right to read it, or a read failed (systemError)
        NotRegular,   // a folder, pipe, device or socket
        Binary,       // holds bytes no text file has
        Empty,        // no bytes, or no header
        NoRows,       // a header but no row
        Unterminated, // a quoted cell not closed before the end of the file
        InvalidBytes, // bytes the chosen encoding does not allow
        BadWorkbook,  // an .xlsx that is no readable workbook
        NoSheet,      // the sheet asked for is not in the workbook
    };
    Kind kind = Kind::None;
    QString path;
    qint64 row = 0; // the line or sheet row where it was found, 0 when none
    int systemError = 0;
    QString detail; // the encoding, the sheet, what the archive said

    bool isError() const { return kind != Kind::None; }
    // A Chinese sentence for the user: what is wrong, where, and what to do.
    QString description() const;
};
