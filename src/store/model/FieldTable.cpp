/*
 * Builds the item field table once and answers lookups on it by a linear search. makeFields lists
 * every field in item-panel order through textField and numberField, and fields() keeps the result
 * in a function-local static. Each lookup passes a predicate to find, so the pointers it hands out
 * point into that static list and stay valid for the life of the program. The caption lists are
 * derived from the same table.
 */
#include "store/model/FieldTable.h"

#include "store/model/Item.h"

#include <algorithm>

namespace {

using Kind = Field::Kind;

Field textField(const char* column, const char* searchCaption, const char* label,
                const char* shortName, int searchIndex, int dictionary, int maxLength, Kind kind,
                QString Item::*member)
{
    Field f;
    f.column = QLatin1String(column);
    f.searchCaption = QString::fromUtf8(searchCaption);
    f.label = QString::fromUtf8(label);
    f.shortName = QString::fromUtf8(shortName);
    f.searchIndex = searchIndex;
    f.dictionary = dictionary;
    f.maxLength = maxLength;
    f.kind = kind;
    f.text = member;
    return f;
}

Field numberField(const char* column, const char* searchCaption, const char* label,
                  const char* shortName, int searchIndex, Kind kind, qint64 Item::*member)
{
    // The text part gets dictionary -1, no length limit and a null text member before number is
    // set, so exactly one of the two member pointers is set.
    Field f = textField(column, searchCaption, label, shortName, searchIndex, -1, 0, kind, nullptr);
    f.number = member;
    return f;
}

QList<Field> makeFields()
{
    constexpr int Max = FieldTable::MaxTextLength;
    return {
        numberField("id", "数据库ID", "数据库ID：", "数据库ID", 1, Kind::Id, &Item::id),
        textField("name", "藏品名称", "藏品名称：", "藏品名称", 2, 0, Max, Kind::Text, &Item::name),
        textField("bh", "自定义编号", "自定义编号：", "自定义编号", 3, 1, Max, Kind::Text,
                  &Item::bh),
        numberField("sl", "藏品数量", "藏品数量：", "藏品数量", 4, Kind::Quantity, &Item::sl),
        textField("zt", "藏品状态", "藏品状态：", "藏品状态", 5, 2, Max, Kind::Text, &Item::zt),
        textField("gd", "国别年代", "国别年代：", "国别年代", 6, 3, Max, Kind::Text, &Item::gd),
        textField("pj", "品相等级", "品相等级：", "品相等级", 7, 4, Max, Kind::Text, &Item::pj),
        textField("cz", "藏品材质", "材质：", "材质", 8, 5, Max, Kind::Text, &Item::cz),
        textField("cc", "藏品尺寸", "尺寸：", "尺寸", 9, 6, Max, Kind::Text, &Item::cc),
        textField("zl", "藏品重量", "重量：", "重量", 10, 7, Max, Kind::Text, &Item::zl),
        textField("jz", "估计价值", "估计价值：", "估计价值", 11, 8, Max, Kind::Text, &Item::jz),
        textField("xx", "详细描述备注等", "藏品详细描述备注等：", "详细描述备注等", 12, 9, 0,
                  Kind::LongText, &Item::xx),
        textField("ad", "", "数据添加日期：", "数据添加日期", 0, -1, 0, Kind::Date, &Item::ad),
        textField("ud", "", "数据更新日期：", "数据更新日期", 0, -1, 0, Kind::Date, &Item::ud),
        numberField("f1", "", "所属分类：", "1级分类", 0, Kind::Category, &Item::f1),
        numberField("f2", "", "所属分类：", "2级分类", 0, Kind::Category, &Item::f2),
        numberField("f3", "", "所属分类：", "3级分类", 0, Kind::Category, &Item::f3),
        textField("fj", "", "藏品附件：", "藏品附件", 0, -1, 0, Kind::Attachments, &Item::fj),
        numberField("del", "", "", "", 0, Kind::Flag, &Item::del),
    };
}

template <typename Match> const Field* find(Match match)
{
    const QList<Field>& all = FieldTable::fields();
    const auto it = std::find_if(all.begin(), all.end(), match);
    return it == all.end() ? nullptr : &*it;
}

} // namespace

namespace FieldTable {

const QList<Field>& fields()
{
    static const QList<Field> table = makeFields();
    return table;
}

const Field* byColumn(const QString& column)
{
    return find([&](const Field& f) { return f.column == column; });
}

const Field* bySearchIndex(int index)
{
    // Non-searchable fields carry searchIndex 0, so without this guard index 0 would return the
    // first of them (ad).
    if (index < 1)
        return nullptr;
    return find([&](const Field& f) { return f.searchIndex == index; });
}

const Field* byDictionary(int column)
{
    // -1 marks a field without a dictionary column; without this guard, -1 would return ad, the
    // first such field.
    if (column < 0)
        return nullptr;
    return find([&](const Field& f) { return f.dictionary == column; });
}

QString caption(const Field& field)
{
    QString text = field.label;
    // The label ends in a full-width colon, one character, so chop(1) removes it: "材质：" gives
    // "材质", which is not the search caption "藏品材质". A label without the colon, such as the empty
    // one of del, comes back unchanged.
    if (text.endsWith(QStringLiteral("：")))
        text.chop(1);
    return text;
}

QStringList searchCaptions()
{
    QStringList out;
    // Walks indexes 1, 2, ... until one has no field, so it relies on the search indexes in
    // makeFields running without a gap; with 1 .. 12 the walk stops at 13.
    for (int i = 1; const Field* f = bySearchIndex(i); ++i)
        out.append(f->searchCaption);
    return out;
}

QStringList dictionaryFieldNames()
{
    QStringList out;
    // Dereferences without a check: each of 0 .. 9 is given to exactly one field in makeFields,
    // name through xx.
    for (int i = 0; i < DictionaryFields; ++i)
        out.append(byDictionary(i)->shortName);
    return out;
}

} // namespace FieldTable
