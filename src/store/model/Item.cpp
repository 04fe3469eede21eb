/*
 * Reads and writes an item's columns through the member pointers of its FieldTable entry, turning
 * numbers into decimal text and back.
 */
#include "store/model/Item.h"

#include "store/model/AttachmentList.h"

#include "store/model/FieldTable.h"

QString Item::text(const QString& column) const
{
    const Field* field = FieldTable::byColumn(column);
    return field ? text(*field) : QString();
}

QString Item::text(const Field& field) const
{
    if (field.number)
        return QString::number(this->*field.number);
    return this->*field.text;
}

bool Item::setText(const QString& column, const QString& value)
{
    const Field* field = FieldTable::byColumn(column);
    return field && setText(*field, value);
}

bool Item::setText(const Field& field, const QString& value)
{
    if (!field.number) {
        this->*field.text = value;
        return true;
    }
    bool ok = false;
    // Surrounding blanks are allowed: " 12 " sets 12, while "1.5" or "" leaves the member as it
    // was and returns false.
    const qint64 number = value.trimmed().toLongLong(&ok);
    if (ok)
        this->*field.number = number;
    return ok;
}

QStringList Item::attachments() const
{
    // The default "|" parses to an empty list.
    return AttachmentList::parse(fj).entries();
}

QString Item::dateText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
