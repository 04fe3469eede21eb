/*
 * Runs the rows of a table source through ImportCheck without writing anything, and counts what an
 * import would do. Categories are read once. Missing ones are planned with negative ids counting
 * down from -1, so rows later in the file find them as if they existed. Rows with a 自定义编号 are
 * matched against the database and against earlier rows to decide skip or update. Besides the
 * counts, the result keeps the first ShownRows rows and at most ListedReasons refusal and
 * missing-file lines, and complete is set only when the whole source was read without error and
 * progress never asked to stop.
 */
#include "importing/ImportPreview.h"

#include "importing/ImportCheck.h"
#include "importing/ImportFields.h"
#include "importing/TableSource.h"
#include "store/database/CategoryTable.h"
#include "store/database/Database.h"
#include "store/database/ItemBatch.h"

#include <QSet>

namespace {

// Progress is reported once every 1000 rows, not once per row.
constexpr qint64 ProgressStep = 1000;

QString refusalLine(const ImportRow& row)
{
    // A row with two problems reads as "第 12 行：a；b".
    return QStringLiteral("第 %1 行：%2")
        .arg(row.rowNumber)
        .arg(row.problems.join(QStringLiteral("；")));
}

} // namespace

ImportPreview ImportPreview::scan(TableSource& source, const ImportOptions& options, Database& db,
                                  bool firstRowsOnly, const Progress& progress)
{
    ImportPreview out;
    // On failure the source has filled out.error and the preview is returned empty.
    if (!source.open(&out.error))
        return out;
    out.header = source.header();

    QList<Category> categories;
    StoreError storeError;
    // A failure to read the categories is reported as an unreadable table carrying the store's
    // description.
    if (!CategoryTable::all(db, &categories, &storeError)) {
        out.error.kind = TableError::Kind::Unreadable;
        out.error.detail = storeError.description();
        return out;
    }
    ImportCheck check(options, categories, int(out.header.size()), QDateTime::currentDateTime());
    ItemBatch items(db);
    // Duplicates are looked for only when a 自定义编号 column is mapped and the user did not choose to
    // add them anyway.
    const bool byNumber = options.mapping.has(QStringLiteral("bh")) &&
                          options.duplicates != ImportOptions::Duplicates::Add;
    // Numbers met earlier in the file, as hashes: a million of them stay small.
    QSet<size_t> numbersSeen;
    // Counting down from -1 keeps each planned category's id apart from every other planned one.
    qint64 nextPlanned = -1;

    QStringList cells;
    while (source.next(&cells)) {
        // Checked before a row is read, so a first-rows scan returns with complete still false
        // once ShownRows rows are kept.
        if (firstRowsOnly && out.rows.size() >= ShownRows)
            return out;
        ImportRow row = check.read(cells, source.rowNumber());
        ++out.total;
        if (row.ready() && row.newCategoryLevels > 0) {
            check.makeMissing(row, [&](int level, Category* planned) {
                planned->id = nextPlanned--;
                // For the path [A, B, C] and level 1 the entry is "A > B"; each newly planned
                // level gets its own entry, and returning true accepts the plan.
                out.newCategories.append(
                    row.categoryPath.mid(0, level + 1).join(QStringLiteral(" > ")));
                return true;
            });
        }
        if (row.ready() && byNumber && !row.item.bh.isEmpty()) {
            qint64 existing = 0;
            if (!items.findByNumber(row.item.bh, &existing, &storeError)) {
                out.error.kind = TableError::Kind::Unreadable;
                out.error.detail = storeError.description();
                return out;
            }
            // Only a hash with a fixed seed is kept, not the number itself.
            const size_t hash = qHash(row.item.bh, size_t(0x5a17));
            const bool earlier = numbersSeen.contains(hash);
            // existing > 0 means the number is in the database; a repeat found only earlier in the
            // file leaves existingId at 0.
            if (existing > 0 || earlier) {
                row.existingId = existing;
                row.action = options.duplicates == ImportOptions::Duplicates::Skip
                                 ? ImportRow::Action::Skip
                                 : ImportRow::Action::Update;
            } else {
                // Only the first row with a number records it, so every later row with the same
                // number counts as a duplicate.
                numbersSeen.insert(hash);
            }
        }
        switch (row.action) {
        case ImportRow::Action::Add:
            ++out.added;
            ++out.ready;
            break;
        case ImportRow::Action::Update:
            ++out.updated;
            ++out.ready;
            break;
        case ImportRow::Action::Skip:
            ++out.skipped;
            break;
        case ImportRow::Action::Refuse:
            ++out.refused;
            if (out.refusals.size() < ListedReasons)
                out.refusals.append(refusalLine(row));
            for (const QString& problem : std::as_const(row.problems)) {
                if (problem.startsWith(QStringLiteral("附件文件不存在")) &&
                    out.missingFiles.size() < ListedReasons)
                    out.missingFiles.append(QStringLiteral("第 %1 行：%2")
                                                .arg(row.rowNumber)
                                                .arg(problem.section(QChar(u'：'), 1)));
            }
            break;
        }
        // Every row is counted, but only the first ShownRows are kept for display.
        if (out.rows.size() < ShownRows)
            out.rows.append(row);
        // A false answer from progress stops the scan with complete still false.
        if (progress && out.total % ProgressStep == 0 &&
            !progress(out.total, source.bytesRead(), source.totalBytes()))
            return out;
    }
    // A read error stops next() just like the end of the file does, so it is told apart here.
    if (source.error().isError()) {
        out.error = source.error();
        return out;
    }
    out.complete = true;
    // The last call reports the final totals; its answer is ignored, since the scan is already
    // done.
    if (progress)
        progress(out.total, source.bytesRead(), source.totalBytes());
    return out;
}
