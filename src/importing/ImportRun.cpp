/*
 * Drives one import pass. Each row is checked by ImportCheck, and a refused row is only counted
 * and listed. Ready rows gather into chunks of RowsPerChunk; the 自定义编号 of a chunk are looked up
 * together, and then each row is skipped, merged into its stored item or added. start() must
 * succeed first, since it opens the source, begins the target's transaction and makes the checker;
 * end() builds the index and commits, or rolls back for a dry run. Every false a step returns
 * comes from fail() or cancel(), which have already rolled the target back and reset the summary,
 * so callers only pass the false up.
 */
#include "importing/ImportRun.h"

#include "importing/ImportCheck.h"
#include "importing/ImportFields.h"
#include "importing/ImportLog.h"
#include "importing/TableSource.h"
#include "store/attachments/ImportTarget.h"
#include "store/collection/Collection.h"
#include "store/collection/CollectionWriter.h"
#include "store/model/FieldTable.h"

#include <QDir>

namespace {

// Lines of each list kept for the summary; the rest are only counted.
constexpr qsizetype ListedLines = 10000;
// Rows read between looks at the clock in tell(); tell() itself still waits 30 ms between reports,
// so most of these looks send nothing.
constexpr qint64 ReportEvery = 256;
// Rows read before their numbers are looked up and they are written.
constexpr size_t RowsPerChunk = 500;

// Past ListedLines the line is dropped, but the caller's counter still counts the row, and more()
// later says how many were left out.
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

// With 10003 refused and 10000 listed the note names 3; when the two are equal it is empty.
QString more(qint64 count, qsizetype listed)
{
    return count > listed ? QStringLiteral("……另有 %1 行没有列出。\n").arg(count - listed)
                          : QString();
}

// Copies the item's overwrite: the mapped columns of the file over the stored item.
Item merged(const Item& stored, const Item& read, const ImportOptions& options, bool category)
{
    // Starts from the stored item, so the fields the file does not map keep their stored values.
    Item out = stored;
    for (const QString& key : options.mapping.keys()) {
        const Field* f = FieldTable::byColumn(key);
        // Category levels are copied together below, and attachments are added later by attach(),
        // so neither is taken field by field.
        if (!f || f->kind == Field::Kind::Category || f->kind == Field::Kind::Attachments)
            continue;
        // Each field is reached through a member pointer, a number or a text one, as the field
        // table gives it.
        if (f->number)
            out.*f->number = read.*f->number;
        else
            out.*f->text = read.*f->text;
    }
    // The three levels move as one, so a path from the file is never mixed with stored levels.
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
        // Failed and Cancelled return at once: fail() and cancel() reset the counts, so no line of
        // counts follows.
        return out + QStringLiteral("导入失败，藏品数据没有任何改变。\n") + error +
               QLatin1Char('\n');
    case Status::Cancelled:
        return out + QStringLiteral("已取消导入，藏品数据没有任何改变。\n");
    case Status::DryRun:
        // A dry run falls through to the same counts, which then tell what a real import would do.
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
    // Each list is followed by the note from more() when its counter is larger than the lines
    // kept.
    if (!refusals.isEmpty())
        out += QStringLiteral("\n没有导入的行及原因：\n") + refusals.join(QLatin1Char('\n')) +
               QLatin1Char('\n') + more(refused, refusals.size());
    if (!skips.isEmpty())
        out += QStringLiteral("\n跳过的行（自定义编号与已有藏品相同）：\n") +
               skips.join(QLatin1Char('\n')) + QLatin1Char('\n') + more(skipped, skips.size());
    // The notPlaced entries are joined with nothing added between them.
    if (!notPlaced.isEmpty())
        out += QStringLiteral("\n已保存但没有放到附件文件夹中的文件（下次启动时会再试）：\n") +
               notPlaced.join(QString());
    return out;
}

ImportRun::Summary ImportRun::run(Collection& collection, TableSource& source,
                                  const ImportOptions& options, const QDateTime& now, bool dryRun,
                                  const Report& report)
{
    // Without an import target the collection has nothing open to write to, and the run fails
    // before the file is read.
    std::unique_ptr<ImportTarget> target = collection.writer().importTarget();
    if (!target) {
        Summary summary;
        summary.status = Summary::Status::Failed;
        summary.error = StoreError::notOpen().description();
        return summary;
    }
    return run(*target, source, options, now, dryRun, report);
}

ImportRun::Summary ImportRun::run(ImportTarget& target, TableSource& source,
                                  const ImportOptions& options, const QDateTime& now, bool dryRun,
                                  const Report& report)
{
    // Each call builds a fresh pass, so no state carries over from one import to the next.
    ImportRun pass(target, source, options, now, dryRun, report);
    return pass.run();
}

ImportRun::ImportRun(ImportTarget& target, TableSource& source, const ImportOptions& options,
                     const QDateTime& now, bool dryRun, const Report& report)
    : m_target(target), m_source(source), m_options(options), m_now(now), m_dryRun(dryRun),
      m_report(report)
{
    // Numbers are looked up only when 自定义编号 is mapped and duplicates are not simply added;
    // otherwise every ready row is inserted.
    m_byNumber = options.mapping.has(QStringLiteral("bh")) &&
                 options.duplicates != ImportOptions::Duplicates::Add;
    // Mapping either the whole path or f1 counts as mapping categories, and this decides whether
    // an update overwrites the stored levels.
    m_categoryMapped = options.mapping.has(ImportFields::CategoryPath) ||
                       options.mapping.has(QStringLiteral("f1"));
    m_sinceReport.start();
}

ImportRun::~ImportRun() = default;

ImportRun::Summary ImportRun::run()
{
    if (!start())
        return m_summary;
    QStringList cells;
    // next() returns false both at the end and on a read error; which of the two it was is checked
    // only after the last chunk is written.
    while (m_source.next(&cells))
        if (!readRow(cells))
            return m_summary;
    // The last chunk may hold fewer than RowsPerChunk rows and is written here; when it is empty,
    // no lookup is made.
    if (!writeChunk())
        return m_summary;
    // A read error found after chunks were written still fails the whole run and rolls all of them
    // back.
    if (m_source.error().isError()) {
        fail(m_source.error().description());
        return m_summary;
    }
    end();
    return m_summary;
}

// Opens the file, begins the transaction and reads the categories the rows go under.
bool ImportRun::start()
{
    TableError tableError;
    if (!m_source.open(&tableError))
        return fail(tableError.description());
    m_progress.totalBytes = m_source.totalBytes();
    StoreError error;
    // Every later write, new categories included, belongs to this transaction until end() commits
    // it or a failure rolls it back.
    if (!m_target.begin(&error))
        return fail(QStringLiteral("不能开始写入藏品数据：") + error.description());
    QList<Category> categories;
    if (!m_target.categories(&categories, &error))
        return fail(QStringLiteral("读取藏品分类时出现错误：") + error.description());
    // The checker is made only here, so readRow() depends on start() having succeeded.
    m_check =
        std::make_unique<ImportCheck>(m_options, categories, int(m_source.header().size()), m_now);
    return true;
}

// Checks one row; a ready one joins the chunk, whose rows are written together.
bool ImportRun::readRow(const QStringList& cells)
{
    // At rows 256, 512, 768 and so on the report may be told; a stop asked for there cancels the
    // run.
    if (++m_progress.rows % ReportEvery == 0 && !tell(false))
        return cancel();
    ImportRow row = m_check->read(cells, m_source.rowNumber());
    // A refused row is counted and listed, but it makes no categories and never joins the chunk.
    if (!row.ready()) {
        ++m_summary.refused;
        list(m_summary.refusals, refusalLine(row));
        return true;
    }
    // Missing categories are made as the row is read, before its chunk is written, so its levels
    // exist by the time writeRow() stores it.
    if (!makeCategories(row))
        return false;
    m_chunk.push_back(std::move(row));
    // With RowsPerChunk at 500, the 500th ready row writes the chunk, which then starts empty
    // again.
    return m_chunk.size() < RowsPerChunk || writeChunk();
}

// The categories the row needs and the collection lacks.
bool ImportRun::makeCategories(ImportRow& row)
{
    if (row.newCategoryLevels == 0)
        return true;
    StoreError error;
    // The callback adds each missing category through the target and takes back its id; the
    // target's error lands in error, which fail() reports if makeMissing gives up.
    const bool made = m_check->makeMissing(row, [&](int, Category* category) {
        if (!m_target.addCategory(category->name, category->fis1, category->fis2, &category->id,
                                  &error))
            return false;
        category->pid = category->id;
        ++m_summary.categories;
        return true;
    });
    return made || fail(QStringLiteral("新建分类时出现错误：") + error.description());
}

bool ImportRun::writeChunk()
{
    // All of the chunk's numbers are looked up before any of its rows is written; items added by
    // earlier chunks are found by the target, and ones added in this chunk through m_numbers.
    if (!lookUpNumbers())
        return false;
    for (ImportRow& row : m_chunk)
        if (!writeRow(row))
            return false;
    m_chunk.clear();
    return true;
}

// Only this chunk's numbers are kept: the target already holds the items
// earlier chunks added, and a large file stays small in memory.
bool ImportRun::lookUpNumbers()
{
    m_numbers.clear();
    if (!m_byNumber)
        return true;
    QStringList unknown;
    // Each number is kept once, in the order met; an empty number is never looked up, so a row
    // without one is always added.
    for (const ImportRow& row : m_chunk)
        if (!row.item.bh.isEmpty() && !unknown.contains(row.item.bh))
            unknown.append(row.item.bh);
    QHash<QString, qint64> found;
    StoreError error;
    if (!unknown.isEmpty() && !m_target.findByNumbers(unknown, &found, &error))
        return fail(QStringLiteral("读取藏品数据时出现错误：") + error.description());
    // Numbers the target did not find are stored as 0, which writeRow() reads as a new item.
    for (const QString& bh : std::as_const(unknown))
        m_numbers.insert(bh, found.value(bh));
    return true;
}

// Writes one ready row whose categories exist: skipped, updated or added.
bool ImportRun::writeRow(ImportRow& row)
{
    // Without a number lookup every id is 0 and the row is added.
    qint64 id = m_byNumber ? m_numbers.value(row.item.bh) : 0;
    QStringList taken; // stored names the item already lists
    StoreError error;
    // Skip leaves the stored item untouched, and the row's attachment files are not copied.
    if (id > 0 && m_options.duplicates == ImportOptions::Duplicates::Skip) {
        ++m_summary.skipped;
        list(m_summary.skips,
             QStringLiteral("第 %1 行：自定义编号“%2”已存在").arg(row.rowNumber).arg(row.item.bh));
        return true;
    }
    if (id > 0) {
        // The stored item is loaded first so that the merge keeps the fields the file does not
        // map.
        Item stored;
        if (!m_target.load(id, &stored, &error))
            return fail(QStringLiteral("读取藏品数据时出现错误：") + error.description());
        Item item = merged(stored, row.item, m_options, m_categoryMapped);
        // When ud is not mapped, it takes the run's time.
        if (!m_options.mapping.has(QStringLiteral("ud")))
            item.ud = Item::dateText(m_now);
        taken = stored.attachments();
        if (!m_target.update(item, &error))
            return fail(QStringLiteral("更新藏品时出现错误：") + error.description());
        ++m_summary.updated;
    } else {
        // A new item is inserted with fj set to "|", and its attachments come afterwards through
        // attach().
        row.item.fj = QStringLiteral("|");
        if (!m_target.insert(row.item, &id, &error))
            return fail(QStringLiteral("添加藏品时出现错误：") + error.description());
        // The new id joins m_numbers, so a later row in this chunk with the same number is skipped
        // or updated instead of being added a second time.
        if (m_byNumber && !row.item.bh.isEmpty() && m_numbers.value(row.item.bh) == 0)
            m_numbers.insert(row.item.bh, id);
        ++m_summary.added;
    }
    // Rows without attachments end here; taken holds the stored list for an update and is empty
    // for an add.
    return row.attachments.isEmpty() || attach(id, taken, row.attachments);
}

// A dry run only counts the files; a real one stages them with the row.
bool ImportRun::attach(qint64 id, const QStringList& taken, const QStringList& files)
{
    // A dry run counts the files in the summary but copies none and leaves m_progress.files at 0.
    if (m_dryRun) {
        m_summary.files += files.size();
        return true;
    }
    QString why;
    // The target may call tell() while it copies; a stop asked for there cancels the whole run.
    switch (m_target.attach(
        id, taken, files, m_now.date(), [this] { return tell(false); }, &why)) {
    case ImportTarget::Attached::Stopped:
        return cancel();
    case ImportTarget::Attached::Failed:
        return fail(why);
    case ImportTarget::Attached::Done:
        break;
    }
    m_summary.files += files.size();
    m_progress.files += files.size();
    return true;
}

// The index, the commit and the files into place; a dry run stops before.
bool ImportRun::end()
{
    // tell(true) reports regardless of the 30 ms gap, so the latest numbers show before the long
    // steps start.
    if (!tell(true))
        return cancel();
    if (m_dryRun) {
        // A dry run rolls back every write, new categories included, yet keeps its counts in the
        // summary.
        m_target.rollback();
        m_summary.status = Summary::Status::DryRun;
        return true;
    }
    StoreError error;
    // finish() can be stopped through its callback; it then reports Interrupted, which counts as a
    // cancel, not a failure.
    if (!m_target.finish([this] { return tell(false); }, &error)) {
        if (error.kind() == StoreError::Kind::Interrupted)
            return cancel();
        return fail(QStringLiteral("建立搜索索引时出现错误：") + error.description());
    }
    // A stop asked for while the index was built still leaves nothing.
    if (!tell(true))
        return cancel();
    // notPlaced can gain entries even when commit() succeeds; text() lists them in a section of
    // their own.
    if (!m_target.commit(&m_summary.notPlaced, &error))
        return fail(QStringLiteral("保存导入的藏品时出现错误：") + error.description());
    qCInfo(lcImport) << "imported" << m_summary.added << "added" << m_summary.updated << "updated"
                     << m_summary.skipped << "skipped" << m_summary.refused << "refused";
    return true;
}

bool ImportRun::tell(bool now)
{
    if (!m_report)
        return true;
    // Without a report every call returns true. An unforced call within 30 ms of the last report
    // returns true without calling it; a forced one always reports.
    if (!now && m_sinceReport.elapsed() < 30)
        return true;
    m_sinceReport.restart();
    // bytesRead is taken from the source only when a report is actually sent.
    m_progress.bytesRead = m_source.bytesRead();
    return m_report(m_progress);
}

bool ImportRun::fail(const QString& why)
{
    // Rolls back first, then replaces every count and list with an empty summary, so a failed run
    // reports only its reason.
    m_target.rollback();
    m_summary = Summary();
    m_summary.status = Summary::Status::Failed;
    m_summary.error = why;
    return false;
}

bool ImportRun::cancel()
{
    // Like fail() but without a reason: the summary only says that the run was stopped.
    m_target.rollback();
    m_summary = Summary();
    m_summary.status = Summary::Status::Cancelled;
    return false;
}
