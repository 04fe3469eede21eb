#pragma once

#include "exchange/ExportSelection.h"
#include "exchange/ExportTypes.h"

class Database;

// The items as an Excel workbook: the columns and header of the CSV file,
// every text as a text cell exactly as typed (no formula is ever written),
// the quantity as a number, the header row bold and kept in view. With
// pictures, each row also shows the first picture among its attachments,
// scaled down, in a column after the last.
namespace XlsxExport {

struct Options {
    bool withPictures = false;
};

// Writes the workbook under a temporary name and renames it over path when
// all went well; a failure or a cancel leaves path as it was.
ExportOutcome write(Database& db, const ExportSelection& selection, const QString& path,
                    const ExportProgress& progress = {}, const Options& options = {});

} // namespace XlsxExport
