#pragma once

#include <QStringList>

// The columns the result table can show: fields of the field table, named by
// their column in cp. The deleted flag and the attachment list are not shown.
namespace ResultColumns {

QStringList available();
// Shown until the user chooses.
QStringList defaults();
// The header text ("藏品名称", "1级分类").
QString caption(const QString& column);
// Numbers stand right-aligned.
bool isNumber(const QString& column);
int defaultWidth(const QString& column);

// The chosen columns with their widths as kept in the settings:
// "name:160,bh:90"; unknown names and repeats are dropped.
struct Choice {
    QStringList columns;
    QList<int> widths; // 0: the default width
};
Choice parse(const QString& text);
QString format(const Choice& choice);

} // namespace ResultColumns
