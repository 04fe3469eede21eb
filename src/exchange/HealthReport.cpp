/*
 * Counts the findings of a health report and lays them out as plain text for the user. The text
 * has a heading with the paths, time and scope, a one-line verdict, five numbered sections and,
 * when any check could not run, a list of those checks.
 */
#include "exchange/HealthReport.h"

#include "common/DateText.h"
#include "store/attachments/StorePaths.h"
#include "store/model/Item.h"

#include <QDir>

namespace {

// Names an item by its id and its name, the form every item line of the report uses.
QString itemText(qint64 id, const QString& name)
{
    return QStringLiteral("藏品 %1「%2」").arg(id).arg(name);
}

} // namespace

qint64 HealthReport::problemCount() const
{
    // Each listed finding counts once and each check that could not run counts once, so a
    // cancelled run never reads as healthy; for example, two missing files, one orphan and a
    // damaged index make 4.
    qint64 n = missing.size() + orphans.size() + unknownCategories.size() + errors.size();
    // The integrity findings are added only when the check ran and did not answer with the single
    // line ok.
    if (integrityRan && !integrityOk())
        n += integrity.size();
    if (searchIndex == SearchIndexState::Damaged)
        ++n;
    return n;
}

QString HealthReport::text() const
{
    QStringList out;
    out << QStringLiteral("岫澜收藏品管理系统 藏品数据完整性检查报告");
    out << QString();
    out << QStringLiteral("收藏文件：%1").arg(QDir::toNativeSeparators(dataPath));
    out << QStringLiteral("附件文件夹：%1")
               .arg(QDir::toNativeSeparators(StorePaths::attachmentFolder(dataPath)));
    out << QStringLiteral("检查时间：%1").arg(DateText::shown(Item::dateText(when)));
    out << QStringLiteral("检查范围：%1 件藏品，%2 个附件条目，月份文件夹中的 %3 个文件")
               .arg(itemsChecked)
               .arg(entriesChecked)
               .arg(filesChecked);
    out << QString();
    const qint64 problems = problemCount();
    // The verdict tells three cases apart: problems were found; none were found with the integrity
    // check run and the index state known; or none were found in what was checked while some part
    // was skipped.
    if (problems > 0)
        out << QStringLiteral("检查结果：发现 %1 个问题。").arg(problems);
    else if (allChecked())
        out << QStringLiteral("检查结果：没有发现问题。");
    else
        out << QStringLiteral("检查结果：检查过的部分没有发现问题，但有的部分没有检查（见下文）。");
    out << QStringLiteral("本次检查只读取数据，没有修改数据库和任何文件。");

    out << QString() << QStringLiteral("一、数据库文件完整性");
    if (!integrityRan)
        out << QStringLiteral("  未能检查（原因见“无法完成的检查”）。");
    else if (integrityOk())
        out << QStringLiteral("  正常。");
    else {
        out << QStringLiteral("  数据库文件已损坏，数据库引擎报告：");
        for (const QString& line : integrity)
            out << QStringLiteral("  - ") + line;
        out << QStringLiteral("  请尽快用备份文件恢复，或先备份当前文件再请专业人员处理。");
    }

    out << QString() << QStringLiteral("二、缺少文件的附件（%1 个）").arg(missing.size());
    if (missing.isEmpty())
        out << QStringLiteral("  没有。");
    for (const Attachment& a : missing) {
        out << QStringLiteral("  - %1：%2%3")
                   .arg(itemText(a.itemId, a.itemName), a.entry,
                        a.invalid ? QStringLiteral("（名称指向附件文件夹之外，不会被打开）")
                                  : QString());
    }

    out << QString()
        << QStringLiteral("三、附件文件夹中没有藏品引用的文件（%1 个）").arg(orphans.size());
    // The header still prints the count, which is 0 when the orphan check did not run; the line
    // below it tells those two cases apart.
    if (!orphansChecked)
        out << QStringLiteral("  未能检查（原因见“无法完成的检查”）。");
    else if (orphans.isEmpty())
        out << QStringLiteral("  没有。");
    else
        out << QStringLiteral("  这些文件没有被自动删除，请核对后自行处理。");
    for (const QString& name : orphans)
        out << QStringLiteral("  - ") + name;

    out << QString()
        << QStringLiteral("四、分类不存在的藏品（%1 处）").arg(unknownCategories.size());
    if (unknownCategories.isEmpty())
        out << QStringLiteral("  没有。");
    for (const UnknownCategory& u : unknownCategories) {
        out << QStringLiteral("  - %1：%2级分类的ID %3 没有对应的分类")
                   .arg(itemText(u.itemId, u.itemName), QString::number(u.level),
                        QString::number(u.categoryId));
    }

    out << QString() << QStringLiteral("五、搜索索引");
    switch (searchIndex) {
    case SearchIndexState::Sound:
        out << QStringLiteral("  正常。");
        break;
    case SearchIndexState::Absent:
        out << QStringLiteral("  这个收藏文件没有搜索索引。这不是问题：按“包含”检索时逐条查找，"
                              "藏品很多时会慢一些。");
        out << QStringLiteral("  需要时可以用“重建搜索索引”建立索引。");
        break;
    case SearchIndexState::Damaged:
        out << QStringLiteral("  搜索索引已损坏（与藏品数据不一致，或索引本身损坏）。藏品数据本身"
                              "不受影响。");
        out << QStringLiteral("  在重建之前，按“包含”检索可能找不全藏品，或改为逐条查找而变慢。");
        out << QStringLiteral("  请用“重建搜索索引”重新建立索引，重建不会修改任何藏品。");
        break;
    case SearchIndexState::NotChecked:
        // A note set by the check, such as the read-only case, replaces the generic pointer to the
        // list of checks that could not run.
        out << (searchIndexNote.isEmpty() ? QStringLiteral("  未能检查（原因见“无法完成的检查”）。")
                                          : QStringLiteral("  未检查：") + searchIndexNote);
        break;
    }

    if (!errors.isEmpty()) {
        out << QString() << QStringLiteral("无法完成的检查（%1 项）").arg(errors.size());
        for (const QString& e : errors)
            out << QStringLiteral("  - ") + e;
    }
    out << QString();
    // The empty last entry gives the text a closing line break.
    return out.join(QLatin1Char('\n'));
}
