/*
 * Turns a preview into the text the import window shows: the columns, a word for each row's
 * action, each cell's text, the line of counts and the list of problems. columns() gives one
 * column per mapped target, but folds every category target into a single path column. cell()
 * takes its columns from that list, so the window builds its header and its rows from the same
 * columns.
 */
#include "importing/ImportPreviewText.h"

#include "importing/ImportFields.h"
#include "importing/ImportPreview.h"
#include "store/model/FieldTable.h"

#include <QFileInfo>

namespace {

// True for the path key itself and for any field the table marks as a category level, so a whole
// path and separate level columns are both caught.
bool isCategory(const QString& key)
{
    if (key == ImportFields::CategoryPath)
        return true;
    const Field* field = FieldTable::byColumn(key);
    return field && field->kind == Field::Kind::Category;
}

} // namespace

namespace ImportPreviewText {

QList<Column> columns(const ImportMapping& mapping)
{
    QList<Column> out;
    // Records that the path column is already in the list: with f1 and f2 both mapped, f1 adds the
    // one category column and f2 adds nothing.
    bool category = false;
    for (const QString& key : mapping.keys()) {
        // An empty key is a file column left unmapped, so it has no preview column.
        if (key.isEmpty())
            continue;
        if (isCategory(key)) {
            if (!category)
                out.append({ImportFields::CategoryPath, QStringLiteral("所属分类")});
            category = true;
            continue;
        }
        out.append({key, ImportFields::caption(key)});
    }
    return out;
}

QString action(ImportRow::Action action)
{
    switch (action) {
    case ImportRow::Action::Add:
        return QStringLiteral("添加");
    case ImportRow::Action::Update:
        return QStringLiteral("更新");
    case ImportRow::Action::Skip:
        return QStringLiteral("跳过");
    // Refuse leaves the switch and gets the same text as a value outside the enum.
    case ImportRow::Action::Refuse:
        break;
    }
    return QStringLiteral("不导入");
}

QString cell(const ImportRow& row, const Column& column)
{
    if (column.key == ImportFields::CategoryPath) {
        // The names are joined by " > ", and the new mark is added once however many levels are
        // new: one new level of two or all three new both give a single mark.
        QString text = row.categoryPath.join(QStringLiteral(" > "));
        if (row.newCategoryLevels > 0)
            text += QStringLiteral("（新建）");
        return text;
    }
    const Field* field = FieldTable::byColumn(column.key);
    // A key the field table does not know shows as an empty cell.
    if (!field)
        return {};
    if (field->kind == Field::Kind::Attachments) {
        QStringList names;
        // Only the file names are shown; the full paths stay in the row for the copy.
        for (const QString& path : row.attachments)
            names << QFileInfo(path).fileName();
        return names.join(QStringLiteral("、"));
    }
    return row.item.text(*field);
}

QString counts(const ImportPreview& preview)
{
    return QStringLiteral("共 %1 行：可以导入 %2 行（添加 %3，更新 %4），跳过 %5 行，"
                          "有问题不能导入 %6 行；将新建分类 %7 个。")
        .arg(preview.total)
        .arg(preview.ready)
        .arg(preview.added)
        .arg(preview.updated)
        .arg(preview.skipped)
        .arg(preview.refused)
        .arg(preview.newCategories.size());
}

QString problems(const ImportPreview& preview)
{
    QStringList lines;
    if (preview.refused > 0) {
        lines << QStringLiteral("有问题不能导入的行（共 %1 行）：").arg(preview.refused);
        lines << preview.refusals;
        // refusals holds at most ListedReasons lines while refused counts every row: with 1500
        // refused, 1000 lines are listed and the note names 1000.
        if (preview.refused > preview.refusals.size())
            lines << QStringLiteral("……只列出了前 %1 行。").arg(preview.refusals.size());
    }
    if (!preview.missingFiles.isEmpty()) {
        // A blank line parts the two sections only when both have lines.
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("找不到的附件文件：");
        lines << preview.missingFiles;
    }
    // With nothing refused and no missing file, the text still says something rather than being
    // empty.
    if (lines.isEmpty())
        lines << QStringLiteral("没有发现问题。");
    return lines.join(QLatin1Char('\n'));
}

} // namespace ImportPreviewText
