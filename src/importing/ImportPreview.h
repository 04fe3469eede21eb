#pragma once

#include "importing/ImportOptions.h"
#include "importing/ImportRow.h"
#include "importing/TableError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Database;
class TableSource;

// What an import would do, found without writing: the first rows as they
// will be stored and, for the whole file, how many rows are ready and why
// the others are refused.
struct ImportPreview {
    static constexpr int ShownRows = 200;      // rows kept for the preview table
    static constexpr int ListedReasons = 1000; // refused rows listed by reason

    QStringList header;
    QList<ImportRow> rows; // the first ShownRows rows
    qint64 total = 0;      // rows read
    qint64 ready = 0;      // would be added or update an item
    qint64 added = 0;
    qint64 updated = 0;
    qint64 skipped = 0; // duplicates left out
    qint64 refused = 0;
    // "第 N 行：reason; reason", for the first ListedReasons refused rows.
    QStringList refusals;
    QStringList newCategories; // paths to be made, "A > B", in the order met
    QStringList missingFiles;  // attachment files not found (the first ListedReasons)
    TableError error;          // the file could not be read to its end
    bool complete = false;     // read to the end (not stopped, no error)

    // How far the reading is: rows so far; false asks to stop.
    using Progress = std::function<bool(qint64 rows, qint64 bytesRead, qint64 totalBytes)>;

    // Reads the source (opened afresh) to its end, or only its first
    // ShownRows rows when firstRowsOnly. db: the collection the rows go to,
    // for its categories and its 自定义编号 (read only).
    static ImportPreview scan(TableSource& source, const ImportOptions& options, Database& db,
                              bool firstRowsOnly = false, const Progress& progress = {});
};
