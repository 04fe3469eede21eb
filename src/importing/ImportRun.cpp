#include "importing/ImportRun.h"

#include "importing/ImportCheck.h"
#include "importing/ImportFields.h"
#include "importing/ImportLog.h"
#include "importing/TableSource.h"
#include "store/AttachmentCopier.h"
#include "store/AttachmentList.h"
#include "store/Collection.h"
#include "store/CollectionImport.h"
#include "store/FieldTable.h"
#include "store/ServerCollection.h"
#include "store/ServerImport.h"
#include "store/ServerMirror.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Lines of each list kept for the summary; the rest are only counted.
constexpr qsizetype ListedLines = 10000;
constexpr qint64 ReportEvery = 256;
// Rows read before their numbers are looked up and they are written.
constexpr size_t RowsPerChunk = 500;

void list(QStringList& lines, const QString& line)
{
    if (lines.size() < ListedLines)
        lines.append(line);
}

QString refusalLine(const ImportRow& row)
{
    return QStringLiteral("第 %1 行：%2")
        .arg(row.rowNumber)
        .arg(row.problems.join(QStringLiteral("；")));
}

QString more(qint64 count, qsizetype listed)
{
    return count > listed ? QStringLiteral("……另有 %1 行没有列出。\n").arg(count - listed)
                          : QString();
}

// Copies the item's overwrite: the mapped columns of the file over the stored item.
Item merged(const Item& stored, const Item& read, const ImportOptions& options, bool category)
{
    Item out = stored;
    for (const QString& key : options.mapping.keys()) {
        const Field* f = FieldTable::byColumn(key);
        if (!f || f->kind == Field::Kind::Category || f->kind == Field::Kind::Attachments)
            continue;
        if (f->number)
            out.*f->number = read.*f->number;
        else
            out.*f->text = read.*f->text;
    }
    if (category) {
        out.f1 = read.f1;
        out.f2 = read.f2;
        out.f3 = read.f3;
    }
    return out;
}

} // namespace

QString ImportRun::Summary::text(const QString& sourcePath) const
{
    QString out = QStringLiteral("导入文件：%1\n").arg(QDir::toNativeSeparators(sourcePath));
    switch (status) {
    case Status::Failed:
        return out + QStringLiteral("导入失败，藏品数据没有任何改变。\n") + error +
               QLatin1Char('\n');
    case Status::Cancelled:
        return out + QStringLiteral("已取消导入，藏品数据没有任何改变。\n");
    case Status::DryRun:
        out += QStringLiteral("试导入，没有写入任何数据。如果导入，将会：\n");
        break;
    case Status::Done:
        break;
    }
    out += QStringLiteral("新增藏品 %1 件，更新藏品 %2 件，跳过 %3 行，有问题没有导入 %4 行；"
                          "新建分类 %5 个，复制附件文件 %6 个。\n")
               .arg(added)
               .arg(updated)
               .arg(skipped)
               .arg(refused)
               .arg(categories)
               .arg(files);
    if (!refusals.isEmpty())
        out += QStringLiteral("\n没有导入的行及原因：\n") + refusals.join(QLatin1Char('\n')) +
               QLatin1Char('\n') + more(refused, refusals.size());
    if (!skips.isEmpty())
        out += QStringLiteral("\n跳过的行（自定义编号与已有藏品相同）：\n") +
               skips.join(QLatin1Char('\n')) + QLatin1Char('\n') + more(skipped, skips.size());
    if (!notPlaced.isEmpty())
        out += QStringLiteral("\n已保存但没有放到附件文件夹中的文件（下次启动时会再试）：\n") +
               notPlaced.join(QString());
    return out;
}

ImportRun::Summary ImportRun::run(Collection& collection, TableSource& source,
                                  const ImportOptions& options, const QDateTime& now, bool dryRun,
                                  const Report& report)
{
    ServerMirror* mirror = collection.server();
    if (!mirror) {
        CollectionImport target(collection);
        return run(target, collection.path(), source, options, now, dryRun, report);
    }
    ServerConnection* conn = mirror->server().connection();
    if (!conn) {
        Summary summary;
        summary.status = Summary::Status::Failed;
        summary.error = StoreError::notOpen().description();
        return summary;
    }
    // The staged files are placed in the working copy's folder, which then
    // need not fetch them back.
    ServerImport target(*conn);
    mirror->hold();
    Summary summary = run(target, collection.path(), source, options, now, dryRun, report);
    StoreError error;
    if (!mirror->release(target.writtenIds(), target.madeCategories(), &error))
        qCWarning(lcImport) << "import not yet in the working copy:" << error.description();
    return summary;
}

ImportRun::Summary ImportRun::run(ImportTarget& target, const QString& attachmentBase,
                                  TableSource& source, const ImportOptions& options,
                                  const QDateTime& now, bool dryRun, const Report& report)
{
    Summary summary;
    auto fail = [&summary, &target](const QString& why) {
        target.rollback();
        summary = Summary();
        summary.status = Summary::Status::Failed;
        summary.error = why;
        return summary;
    };
    TableError tableError;
    if (!source.open(&tableError))
        return fail(tableError.description());

    StoreError error;
    if (!target.begin(&error))
        return fail(QStringLiteral("不能开始写入藏品数据：") + error.description());
    QList<Category> categories;
    if (!target.categories(&categories, &error))
        return fail(QStringLiteral("读取藏品分类时出现错误：") + error.description());
    ImportCheck check(options, categories, int(source.header().size()), now);
    const bool byNumber = options.mapping.has(QStringLiteral("bh")) &&
                          options.duplicates != ImportOptions::Duplicates::Add;
    const bool categoryMapped = options.mapping.has(ImportFields::CategoryPath) ||
                                options.mapping.has(QStringLiteral("f1"));
    // Every copier keeps its files staged until the commit; leaving the
    // function without placing them removes them.
    std::vector<std::unique_ptr<AttachmentCopier>> copiers;
    Progress progress;
    progress.totalBytes = source.totalBytes();
    QElapsedTimer sinceReport;
    sinceReport.start();
    auto tell = [&](bool now) {
        if (!report)
            return true;
        if (!now && sinceReport.elapsed() < 30)
            return true;
        sinceReport.restart();
        progress.bytesRead = source.bytesRead();
        return report(progress);
    };
    auto cancelled = [&summary, &target] {
        target.rollback();
        summary = Summary();
        summary.status = Summary::Status::Cancelled;
        return summary;
    };
    // The numbers a chunk of rows names, looked up at once (one request on a
    // server); 0 for none. Items the chunk adds join them.
    QHash<QString, qint64> numbers;
    std::vector<ImportRow> chunk;
    // Writes one ready row whose categories exist; a summary ends the run.
    auto write = [&](ImportRow& row) -> std::optional<Summary> {
        qint64 id = byNumber ? numbers.value(row.item.bh) : 0;
        QStringList taken; // stored names the item already lists
        if (id > 0 && options.duplicates == ImportOptions::Duplicates::Skip) {
            ++summary.skipped;
            list(summary.skips, QStringLiteral("第 %1 行：自定义编号“%2”已存在")
                                    .arg(row.rowNumber)
                                    .arg(row.item.bh));
            return std::nullopt;
        }
        if (id > 0) {
            Item stored;
            if (!target.load(id, &stored, &error))
                return fail(QStringLiteral("读取藏品数据时出现错误：") + error.description());
            Item item = merged(stored, row.item, options, categoryMapped);
            if (!options.mapping.has(QStringLiteral("ud")))
                item.ud = Item::dateText(now);
            taken = stored.attachments();
            if (!target.update(item, &error))
                return fail(QStringLiteral("更新藏品时出现错误：") + error.description());
            ++summary.updated;
        } else {
            row.item.fj = QStringLiteral("|");
            if (!target.insert(row.item, &id, &error))
                return fail(QStringLiteral("添加藏品时出现错误：") + error.description());
            if (byNumber && !row.item.bh.isEmpty() && numbers.value(row.item.bh) == 0)
                numbers.insert(row.item.bh, id);
            ++summary.added;
        }

        if (!row.attachments.isEmpty()) {
            AttachmentList fj(taken);
            QList<QPair<QString, QString>> files;
            if (dryRun) {
                summary.files += row.attachments.size();
            } else {
                auto copier = std::make_unique<AttachmentCopier>(attachmentBase, now.date());
                for (const QString& file : std::as_const(row.attachments)) {
                    AttachmentStaging::Error why;
                    const int staged = copier->stage(
                        file, [&](qint64) { return tell(false); }, &why);
                    if (why.kind == AttachmentStaging::Error::Kind::Cancelled)
                        return cancelled();
                    if (staged < 0)
                        return fail(QStringLiteral("复制附件文件时出现错误：") + why.description());
                    const QString stored = copier->name(staged, id, taken);
                    if (stored.isEmpty())
                        return fail(QStringLiteral("附件文件没有可用的名称：%1").arg(file));
                    taken.append(stored);
                    fj.append(stored);
                    files.append({stored, copier->stagedPath(staged)});
                    ++summary.files;
                    ++progress.files;
                }
                AttachmentStaging::Error why;
                if (!copier->prepare(id, &why))
                    return fail(QStringLiteral("复制附件文件时出现错误：") + why.description());
                copiers.push_back(std::move(copier));
            }
            if (!target.setAttachments(id, fj.text(), files, &error))
                return fail(QStringLiteral("写入附件列表时出现错误：") + error.description());
        }
        return std::nullopt;
    };
    auto writeChunk = [&]() -> std::optional<Summary> {
        // Only this chunk's numbers are kept: the target already holds the
        // items earlier chunks added, and a large file stays small in memory.
        numbers.clear();
        if (byNumber) {
            QStringList unknown;
            for (const ImportRow& row : chunk)
                if (!row.item.bh.isEmpty() && !numbers.contains(row.item.bh) &&
                    !unknown.contains(row.item.bh))
                    unknown.append(row.item.bh);
            QHash<QString, qint64> found;
            if (!unknown.isEmpty() && !target.findByNumbers(unknown, &found, &error))
                return fail(QStringLiteral("读取藏品数据时出现错误：") + error.description());
            for (const QString& bh : std::as_const(unknown))
                numbers.insert(bh, found.value(bh));
        }
        for (ImportRow& row : chunk)
            if (std::optional<Summary> end = write(row))
                return end;
        chunk.clear();
        return std::nullopt;
    };
    QStringList cells;
    while (source.next(&cells)) {
        if (++progress.rows % ReportEvery == 0 && !tell(false))
            return cancelled();
        ImportRow row = check.read(cells, source.rowNumber());
        if (!row.ready()) {
            ++summary.refused;
            list(summary.refusals, refusalLine(row));
            continue;
        }
        // Categories the row needs and the collection lacks.
        if (row.newCategoryLevels > 0 && !check.makeMissing(row, [&](int, Category* made) {
                if (!target.addCategory(made->name, made->fis1, made->fis2, &made->id, &error))
                    return false;
                made->pid = made->id;
                ++summary.categories;
                return true;
            }))
            return fail(QStringLiteral("新建分类时出现错误：") + error.description());
        chunk.push_back(std::move(row));
        if (chunk.size() >= RowsPerChunk)
            if (std::optional<Summary> end = writeChunk())
                return *end;
    }
    if (std::optional<Summary> end = writeChunk())
        return *end;
    if (source.error().isError())
        return fail(source.error().description());
    if (!tell(true))
        return cancelled();
    if (dryRun) {
        target.rollback();
        summary.status = Summary::Status::DryRun;
        return summary;
    }
    if (!target.finish([&] { return tell(false); }, &error)) {
        if (error.kind() == StoreError::Kind::Interrupted)
            return cancelled();
        return fail(QStringLiteral("建立搜索索引时出现错误：") + error.description());
    }
    // A stop asked for while the index was built still leaves nothing.
    if (!tell(true))
        return cancelled();
    if (!target.commit(&error))
        return fail(QStringLiteral("保存导入的藏品时出现错误：") + error.description());
    for (const auto& copier : copiers) {
        for (const AttachmentStaging::Placement& p : copier->place()) {
            if (p.error.isError())
                summary.notPlaced.append(
                    QStringLiteral("%1：%2\n").arg(p.storedName, p.error.description()));
        }
    }
    qCInfo(lcImport) << "imported" << summary.added << "added" << summary.updated << "updated"
                     << summary.skipped << "skipped" << summary.refused << "refused";
    return summary;
}
