/*
 * Derives the result table's columns and their settings text from the field table. available
 * leaves out flag and attachment fields. caption, isNumber and defaultWidth look a column up by
 * name. parse and format convert between the "column:width" text and Choice. An unknown column
 * gets an empty caption and a width of 100.
 */
#include "resulttable/ResultColumns.h"

#include "store/model/FieldTable.h"

namespace ResultColumns {

QStringList available()
{
    QStringList out;
    for (const Field& f : FieldTable::fields()) {
        // The order of the list follows FieldTable::fields().
        if (f.kind != Field::Kind::Flag && f.kind != Field::Kind::Attachments)
            out.append(f.column);
    }
    return out;
}

QStringList defaults()
{
    return {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("bh"),
            QStringLiteral("sl"), QStringLiteral("zt"),   QStringLiteral("gd"),
            QStringLiteral("f1"), QStringLiteral("ud")};
}

QString caption(const QString& column)
{
    const Field* field = FieldTable::byColumn(column);
    if (!field)
        return QString();
    // The three category levels share one caption on the item panel.
    if (field->kind == Field::Kind::Category)
        return field->shortName;
    return FieldTable::caption(*field);
}

bool isNumber(const QString& column)
{
    const Field* field = FieldTable::byColumn(column);
    return field && (field->kind == Field::Kind::Id || field->kind == Field::Kind::Quantity);
}

int defaultWidth(const QString& column)
{
    const Field* field = FieldTable::byColumn(column);
    if (!field)
        return 100;
    // Ids and quantities get 70, dates 140, long text 240, "name" 200 and any other column 100.
    switch (field->kind) {
    case Field::Kind::Id:
    case Field::Kind::Quantity:
        return 70;
    case Field::Kind::Date:
        return 140;
    case Field::Kind::LongText:
        return 240;
    default:
        return column == QLatin1String("name") ? 200 : 100;
    }
}

Choice parse(const QString& text)
{
    Choice out;
    const QStringList known = available();
    // Example: "name:160,xx,bh:abc,name:90" drops the unknown xx and the repeated name, giving
    // columns name and bh with widths 160 and 0.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString column = part.section(QLatin1Char(':'), 0, 0).trimmed();
        if (!known.contains(column) || out.columns.contains(column))
            continue;
        bool ok = false;
        const int width = part.section(QLatin1Char(':'), 1, 1).toInt(&ok);
        out.columns.append(column);
        // A width that is not a number or lies outside 1 to 4999 becomes 0, the default.
        out.widths.append(ok && width > 0 && width < 5000 ? width : 0);
    }
    return out;
}

QString format(const Choice& choice)
{
    QStringList parts;
    for (int i = 0; i < choice.columns.size(); ++i) {
        // value(i) gives 0 when widths is shorter than columns, so such a column is written
        // without a width.
        const int width = choice.widths.value(i);
        // Example: columns name and bh with widths 160 and 0 are written as "name:160,bh".
        parts.append(width > 0 ? QStringLiteral("%1:%2").arg(choice.columns.at(i)).arg(width)
                               : choice.columns.at(i));
    }
    return parts.join(QLatin1Char(','));
}

} // namespace ResultColumns
