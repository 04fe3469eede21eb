#pragma once

#include "importing/ImportMapping.h"
#include "importing/ImportRow.h"

#include <QString>
#include <QStringList>

struct ImportPreview;

// What the import window writes about a preview: its columns, its cells and
// its counts.
namespace ImportPreviewText {

// One column of the preview per mapped target, in mapping order; the
// category columns (a path or levels) share one.
struct Column {
    QString key; // ImportFields key; ImportFields::CategoryPath for the category
    QString caption;
};
QList<Column> columns(const ImportMapping& mapping);

QString action(ImportRow::Action action);
QString cell(const ImportRow& row, const Column& column);
// "共 N 行：可以导入 …；将新建分类 C 个。"
QString counts(const ImportPreview& preview);
// The refused rows and the missing files, for the problems window.
QString problems(const ImportPreview& preview);

} // namespace ImportPreviewText
