#pragma once

#include "exchange/ExportSelection.h"
#include "exchange/ExportTypes.h"
#include "store/model/CategoryNames.h"

#include <QStringList>

class Database;
struct Item;

// The items as a CSV file for spreadsheet programs: the field captions of
// the item panel as the header, the category path as names, dates as the
// window shows them, the attachments by their stored names.
namespace CsvExport {

QStringList header();
QStringList row(const Item& item, const CategoryNames& names);

// Writes the file under a temporary name and renames it over path when all
// went well; a failure or a cancel leaves path as it was.
ExportOutcome write(Database& db, const ExportSelection& selection, const QString& path,
                    const ExportProgress& progress = {});

} // namespace CsvExport
