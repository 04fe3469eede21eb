#pragma once

#include "store/model/CategoryNames.h"

#include <QList>
#include <QStringList>

struct Field;
struct Item;

// The columns every table export writes, in one place so the CSV file and
// the workbook never differ: the fields in panel order with the three
// category levels once as the path, captioned as on the item panel.
namespace ExportColumns {

const QList<const Field*>& fields();
QStringList header();
// The text of one column as the window shows it: dates as shown, the
// category path as names, the attachments by their stored names joined by
// '|'. Nothing is changed for spreadsheet programs here.
QString text(const Item& item, const Field& field, const CategoryNames& names);

} // namespace ExportColumns
