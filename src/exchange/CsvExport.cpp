#include "exchange/CsvExport.h"

#include "common/DateText.h"
#include "exchange/CategoryPath.h"
#include "files/CsvWriter.h"
#include "files/SafeFile.h"
#include "files/SpreadsheetText.h"
#include "store/Database.h"
#include "store/FieldTable.h"

namespace {

// Progress is told every so many rows.
constexpr qint64 ProgressStep = 2000;

// The fields in panel order, the three category levels once as the path.
QList<const Field*> columns()
{
    QList<const Field*> out;
    bool categoryTaken = false;
    for (const Field& f : FieldTable::fields()) {
        if (f.label.isEmpty())
            continue;
        if (f.kind == Field::Kind::Category) {
            if (categoryTaken)
                continue;
            categoryTaken = true;
        }
        out.append(&f);
    }
    return out;
}

} // namespace

namespace CsvExport {

QStringList header()
{
    QStringList out;
    for (const Field* f : columns())
        out.append(FieldTable::caption(*f));
    return out;
}

QStringList row(const Item& item, const CategoryNames& names)
{
    static const QList<const Field*> cols = columns();
    QStringList out;
    out.reserve(cols.size());
    for (const Field* f : cols) {
        switch (f->kind) {
        case Field::Kind::Date:
            out.append(DateText::shown(item.text(*f)));
            break;
        case Field::Kind::Category:
            out.append(SpreadsheetText::defused(CategoryPath::of(item, names)));
            break;
        case Field::Kind::Attachments:
            out.append(SpreadsheetText::defused(item.attachments().join(QLatin1Char('|'))));
            break;
        case Field::Kind::Text:
        case Field::Kind::LongText:
            out.append(SpreadsheetText::defused(item.text(*f)));
            break;
        default:
            out.append(item.text(*f));
            break;
        }
    }
    return out;
}

ExportOutcome write(Database& db, const ExportSelection& selection, const QString& path,
                    const ExportProgress& progress)
{
    const QString readFailed = QStringLiteral("读取藏品数据时出现错误：");
    StoreError storeError;
    CategoryNames names;
    if (!CategoryPath::load(db, &names, &storeError))
        return ExportOutcome::failure(readFailed + storeError.description());
    qint64 total = selection.ids.size();
    if (selection.whole) {
        qint64 quantity = 0;
        if (!ItemStream::totals(db, &total, &quantity, &storeError))
            return ExportOutcome::failure(readFailed + storeError.description());
    }
    std::unique_ptr<ItemStream> items = selection.open(db, &storeError);
    if (!items)
        return ExportOutcome::failure(readFailed + storeError.description());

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
    if (items->error().isError())
        return ExportOutcome::failure(readFailed + items->error().description());
    if (!csv.flush())
        return ExportOutcome::failure(writeFailed + file.error().description());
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
