/*
 * Writes the export selection as CSV. header and row both take their columns from ExportColumns in
 * the same order, so cells line up with the captions. write streams items one at a time from the
 * selection into a CsvWriter over a SafeFile, and the target is replaced only on commit.
 */
#include "exchange/CsvExport.h"

#include "exchange/CategoryPath.h"
#include "exchange/ExportColumns.h"
#include "files/CsvWriter.h"
#include "files/SafeFile.h"
#include "files/SpreadsheetText.h"
#include "store/database/Database.h"
#include "store/model/FieldTable.h"

namespace {

// Progress is told every so many rows.
constexpr qint64 ProgressStep = 2000;

} // namespace

namespace CsvExport {

QStringList header()
{
    return ExportColumns::header();
}

QStringList row(const Item& item, const CategoryNames& names)
{
    const QList<const Field*>& cols = ExportColumns::fields();
    QStringList out;
    out.reserve(cols.size());
    // Category, attachments, text and long text pass through SpreadsheetText::defused; every other
    // kind is written as ExportColumns gives it.
    for (const Field* f : cols) {
        const QString text = ExportColumns::text(item, *f, names);
        switch (f->kind) {
        case Field::Kind::Category:
        case Field::Kind::Attachments:
        case Field::Kind::Text:
        case Field::Kind::LongText:
            out.append(SpreadsheetText::defused(text));
            break;
        default:
            out.append(text);
            break;
        }
    }
    return out;
}

ExportOutcome write(Database& db, const ExportSelection& selection, const QString& path,
                    const ExportProgress& progress)
{
    const QString readFailed = QStringLiteral("读取藏品数据时出现错误：");
    CategoryNames names;
    qint64 total = 0;
    qint64 quantity = 0;
    std::unique_ptr<ItemStream> items;
    QString failure;
    if (!selection.begin(db, &names, &total, &quantity, &items, &failure))
        return ExportOutcome::failure(failure);

    const QString writeFailed = QStringLiteral("写入文件时出现错误：");
    SafeFile file(path);
    FileError fileError;
    if (!file.open(&fileError))
        return ExportOutcome::failure(writeFailed + fileError.description());
    CsvWriter csv(&file);
    csv.writeBom();
    csv.writeRow(header());

    ExportOutcome outcome;
    Item item;
    // Progress is reported every 2000 rows and once more at the end, so with 4500 items it is
    // called at 2000, 4000 and 4500. A write error ends the loop early and is reported by the
    // flush below.
    while (items->next(&item)) {
        csv.writeRow(row(item, names));
        ++outcome.items;
        if (!csv.ok())
            break;
        if (progress && outcome.items % ProgressStep == 0 && !progress(outcome.items, total)) {
            outcome.status = ExportOutcome::Status::Cancelled;
            file.discard();
            return outcome;
        }
    }
    // A read error is reported ahead of any write error.
    if (items->error().isError())
        return ExportOutcome::failure(readFailed + items->error().description());
    if (!csv.flush())
        return ExportOutcome::failure(writeFailed + file.error().description());
    // This last progress call comes after the flush but before commit, so a cancel at the very end
    // still leaves path untouched.
    if (progress && !progress(outcome.items, total)) {
        outcome.status = ExportOutcome::Status::Cancelled;
        file.discard();
        return outcome;
    }
    if (!file.commit(&fileError))
        return ExportOutcome::failure(writeFailed + fileError.description());
    return outcome;
}

} // namespace CsvExport
