#pragma once

#include "importing/ImportOptions.h"
#include "importing/TableError.h"

#include "importing/ImportRow.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class Collection;
class ImportCheck;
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
    // Written through the collection's writer, whether a file or a server.
    static Summary run(Collection& collection, TableSource& source, const ImportOptions& options,
                       const QDateTime& now, bool dryRun = false, const Report& report = {});
    // Into target, which stages the attachment files and places them after the commit.
    static Summary run(ImportTarget& target, TableSource& source, const ImportOptions& options,
                       const QDateTime& now, bool dryRun = false, const Report& report = {});

private:
    ImportRun(ImportTarget& target, TableSource& source, const ImportOptions& options,
              const QDateTime& now, bool dryRun, const Report& report);
    ~ImportRun();

    // The steps of one run; each false ends it with m_summary as it is then.
    Summary run();
    bool start();
    bool readRow(const QStringList& cells);
    bool makeCategories(ImportRow& row);
    bool writeChunk();
    bool lookUpNumbers();
    bool writeRow(ImportRow& row);
    bool attach(qint64 id, const QStringList& taken, const QStringList& files);
    bool end();
    // Tells the report how far the run is; false when asked to stop.
    bool tell(bool now);
    // Ends the run: nothing written.
    bool fail(const QString& why);
    bool cancel();

    ImportTarget& m_target;
    TableSource& m_source;
    const ImportOptions& m_options;
    QDateTime m_now;
    bool m_dryRun = false;
    Report m_report;
    std::unique_ptr<ImportCheck> m_check;
    bool m_byNumber = false;
    bool m_categoryMapped = false;
    Summary m_summary;
    Progress m_progress;
    QElapsedTimer m_sinceReport;
    // The numbers a chunk of rows names, looked up at once (one request on a
    // server); 0 for none. Items the chunk adds join them.
    QHash<QString, qint64> m_numbers;
    std::vector<ImportRow> m_chunk;
};
