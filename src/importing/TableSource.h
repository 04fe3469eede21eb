#pragma once

#include "importing/TableError.h"

#include <QString>
#include <QStringList>

// Rows of a file being brought in, read one at a time so that a file of any
// size is read in the same memory. The first row is the header.
//
//     if (!source->open(&error)) ... error.description() ...
//     QStringList row;
//     while (source->next(&row)) ...;
//     if (source->error().isError()) ... the rest of the file is unusable ...
class TableSource {
public:
    virtual ~TableSource() = default;

    // Reads up to and including the header; false with the reason when the
    // file cannot be read as a table. May be called again to start over.
    virtual bool open(TableError* error) = 0;
    virtual const QStringList& header() const = 0;
    // The next row's cells as read (as many as the row has); false at the end
    // or on an error, which error() then tells.
    virtual bool next(QStringList* cells) = 0;
    virtual const TableError& error() const = 0;
    // Where the last row began, for messages: the line of a text file, the
    // row number of a sheet (both counted from 1, the header being 1).
    virtual qint64 rowNumber() const = 0;
    // How far the reading is, for a progress bar: bytes read of total bytes
    // (0 of 0 when the size is not known).
    virtual qint64 bytesRead() const = 0;
    virtual qint64 totalBytes() const = 0;
    // What was found out about the file, in Chinese, for the window
    // ("UTF-8（带 BOM）", "逗号", "工作表“藏品”"); empty where it does not apply.
    virtual QString encodingName() const { return {}; }
    virtual QString delimiterName() const { return {}; }
};
