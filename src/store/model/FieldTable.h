#pragma once

#include "store/model/Field.h"

#include <QList>
#include <QStringList>

// The one table of item fields, in the order of the item panel. The search
// field list, the item panel's captions, the item view, the editor, the save
// and the dictionary all read it; lookups give nullptr for what no field has.
namespace FieldTable {

constexpr int MaxTextLength = 125; // the nine short text fields
constexpr qint64 MaxQuantity = 99999999;
constexpr int DictionaryFields = 10;

const QList<Field>& fields();

const Field* byColumn(const QString& column);
const Field* bySearchIndex(int index); // 1 .. 12
const Field* byDictionary(int column); // 0 .. 9, the F5 field number

// A field's caption without its colon ("藏品名称"), as a CSV header names it.
QString caption(const Field& field);

// Entries 1 .. 12 of the search field list, in order.
QStringList searchCaptions();
// The ten dictionary field names, in the order of dw0 .. dw9.
QStringList dictionaryFieldNames();

} // namespace FieldTable
