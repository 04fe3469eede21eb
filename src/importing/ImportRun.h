#pragma once

#include "importing/ImportOptions.h"
#include "importing/TableError.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

class Collection;
class ImportTarget;
class TableSource;

// Writes the ready rows of a file into the collection in one transaction:
// the items, the categories they need and the copies of their attachment
// files. Stopped or failed, it leaves nothing: no row, no category, no file.
class ImportRun {
public:
    struct Summary {
        enum class Status { Done, Failed, Cancelled, DryRun };
        Status status = Status::Done;
        qint64 added = 0;
        qint64 updated = 0;
        qint64 skipped = 0;
        qint64 refused = 0;
        qint64 files = 0;      // attachment files copied
        qint64 categories = 0; // categories made
        QStringList refusals;  // "第 N 行：reason; reason", every refused row
        QStringList skips;     // "第 N 行：自定义编号“X”已存在"
        QStringList notPlaced; // files copied but not moved into place
        QString error;         // Failed: what the user reads

        bool ok() const { return status == Status::Done || status == Status::DryRun; }
        // The summary as text for the window, the report file and standard output.
        QString text(const QString& sourcePath) const;
    };

    struct Progress {
        qint64 rows = 0;
        qint64 files = 0;
        qint64 bytesRead = 0;
        qint64 totalBytes = 0;
    };
    // false asks to stop.
    using Report = std::function<bool(const Progress&)>;

    // dryRun: everything is done and checked, then rolled back and no file is copied.
    // A collection on a server is written there; its working copy then takes the rows.
    static Summary run(Collection& collection, TableSource& source, const ImportOptions& options,
                       const QDateTime& now, bool dryRun = false, const Report& report = {});
    // Into target; the attachment files are staged beside the collection
    // file attachmentBase names and placed there after the commit.
    static Summary run(ImportTarget& target, const QString& attachmentBase, TableSource& source,
                       const ImportOptions& options, const QDateTime& now, bool dryRun = false,
                       const Report& report = {});
};
