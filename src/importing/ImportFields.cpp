/*
 * Builds, once, the list of targets an imported column can be mapped to, and answers caption and
 * alternate-name lookups against it. The list starts with the skip entry, then each field of the
 * field table in table order except id and flag fields, with the f1 category field standing in for
 * the category path; every category level follows at the end under its short name. names()
 * supplies the extra header words that the mapping guess matches against.
 */
#include "importing/ImportFields.h"

#include "store/model/FieldTable.h"

namespace {

QList<ImportFields::Target> makeTargets()
{
    // The skip entry carries the empty key, so an empty key anywhere means the column is not
    // imported.
    QList<ImportFields::Target> out{{ImportFields::Skip, QStringLiteral("不导入")}};
    for (const Field& f : FieldTable::fields()) {
        switch (f.kind) {
        case Field::Kind::Id:
        case Field::Kind::Flag:
            continue;
        case Field::Kind::Category:
            // Only f1 yields an entry in this pass, the path one, under f1's caption; the other
            // category fields add nothing here.
            if (f.column == QLatin1String("f1"))
                out.append({ImportFields::CategoryPath, FieldTable::caption(f)});
            break;
        default:
            out.append({f.column, FieldTable::caption(f)});
            continue;
        }
    }
    // One column per level, after the path.
    for (const Field& f : FieldTable::fields()) {
        if (f.kind == Field::Kind::Category)
            out.append({f.column, f.shortName});
    }
    return out;
}

} // namespace

namespace ImportFields {

const QList<Target>& targets()
{
    // Built on the first call and kept for the life of the program.
    static const QList<Target> table = makeTargets();
    return table;
}

QString caption(const QString& key)
{
    for (const Target& t : targets()) {
        if (t.key == key)
            return t.caption;
    }
    // An unknown key falls back to the first target, the skip entry; ImportMapping::remembered
    // relies on this to spot keys that are no longer known.
    return targets().constFirst().caption;
}

QList<QString> names(const QString& key)
{
    if (key == CategoryPath)
        return {QStringLiteral("分类"), QStringLiteral("分类路径"), QStringLiteral("类别")};
    const Field* f = FieldTable::byColumn(key);
    if (!f)
        return {};
    QList<QString> out;
    // Empty names and repeats are dropped, keeping the order search caption, short name, label.
    for (const QString& name : {f->searchCaption, f->shortName, f->label}) {
        if (!name.isEmpty() && !out.contains(name))
            out.append(name);
    }
    if (f->kind == Field::Kind::Attachments)
        out << QStringLiteral("附件") << QStringLiteral("图片");
    if (f->kind == Field::Kind::Category)
        out << QStringLiteral("%1级类别").arg(f->column.mid(1));
    if (key == QLatin1String("name"))
        out << QStringLiteral("名称");
    if (key == QLatin1String("bh"))
        out << QStringLiteral("编号");
    if (key == QLatin1String("sl"))
        out << QStringLiteral("数量");
    return out;
}

} // namespace ImportFields
