/*
 * Builds the list of export columns once and turns one field of an item into the text the table
 * exports write; header() and text() both follow the order of fields(), so a header cell and a row
 * cell at the same index describe the same field.
 */
#include "exchange/ExportColumns.h"

#include "common/DateText.h"
#include "exchange/CategoryPath.h"
#include "store/model/FieldTable.h"
#include "store/model/Item.h"

namespace {

QList<const Field*> collect()
{
    QList<const Field*> out;
    // Only the first Category field becomes a column and later ones are skipped, so the category
    // path appears once for all levels.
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

namespace ExportColumns {

const QList<const Field*>& fields()
{
    static const QList<const Field*> cols = collect();
    return cols;
}

QStringList header()
{
    QStringList out;
    for (const Field* f : fields())
        out.append(FieldTable::caption(*f));
    return out;
}

QString text(const Item& item, const Field& field, const CategoryNames& names)
{
    switch (field.kind) {
    case Field::Kind::Date:
        return DateText::shown(item.text(field));
    case Field::Kind::Category:
        return CategoryPath::of(item, names);
    case Field::Kind::Attachments:
        return item.attachments().join(QLatin1Char('|'));
    default:
        return item.text(field);
    }
}

} // namespace ExportColumns
