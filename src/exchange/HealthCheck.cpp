/*
 * Runs the health report's checks in a fixed order: the engine integrity check, the search index
 * state, the category ids, and then a single read of all item rows. That read collects missing
 * attachment files, unknown category ids and the set of named paths. Unused files are looked for
 * only after a complete read, and the index comparison runs last because it cannot be interrupted.
 * A failed step adds a line to errors, and later steps that do not depend on it still run.
 */
#include "exchange/HealthCheck.h"

#include "store/attachments/StorePaths.h"
#include "store/database/CategoryTable.h"
#include "store/database/Database.h"
#include "store/database/ItemStream.h"
#include "store/database/SearchIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// Progress is reported, and a cancel noticed, only every this many items; with 4500 items it is
// asked at 2000 and 4000.
constexpr qint64 ProgressStep = 2000;

// Month folders: six digits, year and month.
bool isMonthFolder(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

// Compares the search index with the items; one statement that cannot be
// interrupted, so the caller asks the progress before it.
void checkSearchIndex(Database& db, SearchIndex::State state, HealthReport* report)
{
    using S = HealthReport::SearchIndexState;
    StoreError error;
    if (state == SearchIndex::State::Absent) {
        report->searchIndex = S::Absent;
        return;
    }
    // An index that lacks a piece counts as damaged without the comparison being run.
    if (state == SearchIndex::State::Incomplete) {
        report->searchIndex = S::Damaged;
        return;
    }
    // Only a successful comparison gives Sound. The read-only case leaves the state NotChecked
    // with just the note, which the report prints in place of the generic reason.
    if (SearchIndex::check(db, &error)) {
        report->searchIndex = S::Sound;
    } else if (error.isDamaged()) {
        report->searchIndex = S::Damaged;
    } else if (error.isReadOnly()) {
        // The engine compares the index only inside a write transaction
        // (which writes nothing); a read-only connection cannot open one.
        report->searchIndexNote =
            QStringLiteral("收藏文件以只读方式打开，无法核对搜索索引（核对需要写入权限，"
                           "但不会修改数据）。可以在程序中检查。");
    } else {
        // Any other failure says nothing about the index, so the state stays NotChecked and the
        // failure is listed among the checks that could not run.
        report->errors << QStringLiteral("检查搜索索引时出现错误：") + error.description();
    }
}

} // namespace

namespace HealthCheck {

HealthReport run(Database& db, const QString& dataPath, const QDateTime& when,
                 const ExportProgress& progress)
{
    HealthReport report;
    report.dataPath = dataPath;
    report.when = when;

    // A cancel before the first step returns a report that holds only the cancellation error, so
    // no check counts as run.
    if (progress && !progress(0, 0)) {
        report.errors << QStringLiteral("检查已被取消。");
        return report;
    }
    StoreError error;
    QStringList findings;
    if (db.integrityCheck(&findings, &error)) {
        report.integrityRan = true;
        report.integrity = findings;
    } else {
        report.errors << QStringLiteral("数据库完整性检查无法进行：") + error.description();
    }

    StoreError indexError;
    const SearchIndex::State indexState = SearchIndex::state(db, &indexError);
    if (indexError.isError())
        report.errors << QStringLiteral("检查搜索索引时出现错误：") + indexError.description();
    const bool checkIndex = !indexError.isError();

    QSet<qint64> categoryIds;
    // Stays false when the table could not be read; this turns off the unknown-category check
    // below, which would otherwise call every category id unknown.
    bool categoriesRead = false;
    {
        QList<Category> all;
        if (CategoryTable::all(db, &all, &error)) {
            categoriesRead = true;
            for (const Category& c : all)
                categoryIds.insert(c.id);
        } else {
            report.errors << QStringLiteral("读取分类时出现错误：") + error.description();
        }
    }

    // Every row counts here, so a file is never called unused while a row names it.
    const QString folder = QDir::cleanPath(StorePaths::attachmentFolder(dataPath));
    QSet<QString> named;
    bool itemsComplete = false;
    qint64 total = 0;
    {
        qint64 quantity = 0;
        // Its failure is ignored: total then stays 0, units becomes 0, and progress is told that
        // the total is not known.
        ItemStream::totals(db, &total, &quantity, nullptr);
    }
    // Comparing the index takes about as long as reading the items: the bar
    // gives it the second half.
    const qint64 units = indexState == SearchIndex::State::Ready ? 2 * total : total;
    bool cancelled = false;
    std::unique_ptr<ItemStream> items = ItemStream::whole(db, &error, ItemStream::Rows::All);
    if (!items) {
        report.errors << QStringLiteral("读取藏品数据时出现错误：") + error.description();
    } else {
        Item item;
        while (items->next(&item)) {
            ++report.itemsChecked;
            for (const QString& entry : item.attachments()) {
                ++report.entriesChecked;
                const QString path = StorePaths::attachmentPath(dataPath, entry);
                // An empty path marks an entry that names a place outside the attachment folder;
                // it is listed as invalid and kept out of the named set.
                if (path.isEmpty()) {
                    report.missing.append({item.id, item.name, entry, true});
                    continue;
                }
                named.insert(path);
                if (!QFileInfo::exists(path))
                    report.missing.append({item.id, item.name, entry, false});
            }
            if (categoriesRead) {
                // A zero id means no category at that level; levels are reported as 1 to 3.
                const qint64 levels[] = {item.f1, item.f2, item.f3};
                for (int level = 0; level < 3; ++level) {
                    const qint64 id = levels[level];
                    if (id != 0 && !categoryIds.contains(id))
                        report.unknownCategories.append({item.id, item.name, level + 1, id});
                }
            }
            if (progress && report.itemsChecked % ProgressStep == 0 &&
                !progress(report.itemsChecked, units)) {
                cancelled = true;
                break;
            }
        }
        if (cancelled) {
            report.errors
                << QStringLiteral("检查已被取消，只检查了前 %1 件藏品。").arg(report.itemsChecked);
        } else if (items->error().isError()) {
            report.errors << QStringLiteral("读取藏品数据时出现错误（已检查 %1 件藏品）：")
                                     .arg(report.itemsChecked) +
                                 items->error().description();
        } else {
            itemsComplete = true;
        }
    }

    // Unused files can only be told once every row has been read.
    if (!itemsComplete) {
        report.errors << QStringLiteral("没有读完全部藏品，未检查附件文件夹中没有被引用的文件。");
        // A cancelled run skips the index comparison as well, while a run stopped by a read error
        // still compares the index.
        if (!cancelled && checkIndex)
            checkSearchIndex(db, indexState, &report);
        return report;
    }
    report.orphansChecked = true;
    const QDir root(folder);
    // Only six-digit subfolders are looked at, and every file within them, hidden ones included,
    // is counted; an orphan is given as the month, a backslash and the file name.
    const QStringList months = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& month : months) {
        if (!isMonthFolder(month))
            continue;
        const QDir dir(root.filePath(month));
        const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& file : files) {
            ++report.filesChecked;
            const QString path = QDir::cleanPath(dir.filePath(file));
            if (!named.contains(path))
                report.orphans.append(month + QLatin1Char('\\') + file);
        }
    }
    if (checkIndex) {
        if (progress && !progress(report.itemsChecked, units)) {
            report.errors << QStringLiteral("检查已被取消，没有检查搜索索引。");
            return report;
        }
        checkSearchIndex(db, indexState, &report);
    }
    if (progress)
        progress(units, units);
    return report;
}

} // namespace HealthCheck
