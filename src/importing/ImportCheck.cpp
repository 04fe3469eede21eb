/*
 * Checks import rows and turns them into items. The constructor loads the known categories into a
 * hash keyed by parent ids and case-folded name, and lists the folders where relative attachment
 * names are looked for. read() sends each cell through the options' mapping to its field, converts
 * quantities and dates, and gathers every problem as text. It then builds the category path from
 * one path column or from one column per level, resolves it against the hash and checks the
 * attachment files. makeMissing() later creates the levels that resolve() could not find and adds
 * each one to the hash, so later rows find it.
 */
#include "importing/ImportCheck.h"

#include "files/SpreadsheetText.h"
#include "importing/ImportFields.h"
#include "store/model/FieldTable.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Joins category levels in the messages shown to the user.
const QString Separator = QStringLiteral(" > ");

QString problemTooLong(const Field& f, qsizetype length)
{
    return QStringLiteral("“%1”有 %2 个字，超过了 %3 个字的限制")
        .arg(f.shortName)
        .arg(length)
        .arg(f.maxLength);
}

// A quantity: digits (a spreadsheet may add ".0"), 0 .. the field's maximum.
QString readQuantity(const QString& cell, qint64* out)
{
    // An empty cell leaves the quantity at 0 and is not a problem. "12.00" has only zeros after
    // the dot, so it is cut to "12" and read as 12. "12.5" is refused as not whole.
    QString text = cell.trimmed();
    *out = 0;
    if (text.isEmpty())
        return {};
    // "1." is cut to "1". ".0" is cut to an empty text, which toLongLong rejects, so it is
    // reported as not a whole number.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        for (qsizetype i = dot + 1; i < text.size(); ++i) {
            if (text.at(i) != QLatin1Char('0'))
                return QStringLiteral("藏品数量“%1”不是整数").arg(cell);
        }
        text.truncate(dot);
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // toLongLong also fails on overflow. A failed text that starts with a minus sign is reported
    // as negative rather than as not whole.
    if (!ok) {
        if (text.startsWith(QLatin1Char('-')))
            return QStringLiteral("藏品数量“%1”不能是负数").arg(cell);
        return QStringLiteral("藏品数量“%1”不是整数").arg(cell);
    }
    if (value < 0)
        return QStringLiteral("藏品数量“%1”不能是负数").arg(cell);
    // *out gets the value only after every check passes; on any problem it stays 0.
    if (value > FieldTable::MaxQuantity)
        return QStringLiteral("藏品数量“%1”超过了 %2").arg(cell).arg(FieldTable::MaxQuantity);
    *out = value;
    return {};
}

} // namespace

// m_now is the date text of the given moment and becomes ad and ud of every row read.
ImportCheck::ImportCheck(const ImportOptions& options, const QList<Category>& categories,
                         int columns, const QDateTime& now)
    : m_options(options), m_columns(columns), m_now(Item::dateText(now))
{
    for (const Category& c : categories)
        add(c);
    // Relative names are looked for beside the file, then in the attachment
    // folders of collections kept beside it (an export of this program names
    // its files relative to its own attachment folder).
    if (!options.baseFolder.isEmpty()) {
        // The base folder is searched first, then each of its subfolders named "*.pics".
        m_attachmentFolders.append(options.baseFolder);
        const QDir base(options.baseFolder);
        for (const QString& folder :
             base.entryList({QStringLiteral("*.pics")}, QDir::Dirs | QDir::NoDotAndDotDot))
            m_attachmentFolders.append(base.filePath(folder));
    }
}

// A top-level name "Coins" gives "0/0/coins". Under id 5 it gives "5/0/coins", and under 5 then 9
// it gives "5/9/coins". Case folding lets names match whatever their case.
QString ImportCheck::key(qint64 fis1, qint64 fis2, const QString& name)
{
    return QStringLiteral("%1/%2/").arg(fis1).arg(fis2) + name.toCaseFolded();
}

void ImportCheck::add(const Category& category)
{
    // A second category with the same key replaces the earlier id.
    m_categories.insert(key(category.fis1, category.fis2, category.name), category.id);
}

ImportCheck::Resolved ImportCheck::resolve(const QStringList& path) const
{
    Resolved out;
    qint64 fis1 = 0;
    qint64 fis2 = 0;
    int planned = -1; // the first level only planned (a preview's id below 0)
    // Walks at most three levels. Each level looks itself up under the ids of the levels above it.
    for (int level = 0; level < path.size() && level < 3; ++level) {
        const qint64 id = m_categories.value(key(fis1, fis2, path.at(level)), 0);
        if (id == 0) {
            // The walk stops at the first unknown level. For a three-level path whose second level
            // is unknown, missing is 2, ids[0] is set and ids[1] and ids[2] stay 0.
            out.missing = int(path.size()) - level;
            return out;
        }
        // Planned ids are below 0, so they count as found for the walk but mark where making must
        // begin.
        if (id < 0 && planned < 0)
            planned = level;
        out.ids[level] = id;
        if (level == 0)
            fis1 = id;
        else
            fis2 = id;
    }
    // If any level is only planned, missing counts from the first planned level down, so a preview
    // reports those levels as still to make.
    if (planned >= 0)
        out.missing = int(path.size()) - planned;
    return out;
}

QString ImportCheck::storedDate(const QString& text)
{
    // Parsed as a day and a time of day, never through the time zone: the
    // stored form is the local time as written, and a million rows would
    // otherwise consult the zone twice each.
    const QString t = text.trimmed();
    // Only the first space splits the day from the time; the rest is trimmed and taken as the
    // time.
    const qsizetype space = t.indexOf(QLatin1Char(' '));
    const QString dayText = space < 0 ? t : t.left(space);
    const QString timeText = space < 0 ? QString() : t.mid(space + 1).trimmed();
    static const QStringList dayForms = {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"),
                                         QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy年M月d日"),
                                         QStringLiteral("yyyy.M.d")};
    QDate day;
    // The forms are tried in order and the first valid one wins.
    for (const QString& form : dayForms) {
        day = QDate::fromString(dayText, form);
        if (day.isValid())
            break;
    }
    if (!day.isValid())
        return {};
    // A day with no time is stored at 00:00:00.
    QTime time(0, 0, 0);
    if (!timeText.isEmpty()) {
        // A time of "9:05" fails "H:mm:ss", matches "H:mm" and is stored as "09:05:00".
        time = QTime::fromString(timeText, QStringLiteral("H:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(timeText, QStringLiteral("H:mm"));
        if (!time.isValid())
            return {};
    }
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           time.toString(QStringLiteral("HH:mm:ss"));
}

QStringList ImportCheck::attachmentPaths(const QString& cell) const
{
    QStringList out;
    // The cell is split on '|' with empty parts dropped, and each entry is trimmed.
    for (QString entry : cell.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry.isEmpty())
            continue;
        // A stored name ("YYYYMM\name") uses the other slash.
        entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Absolute entries are only cleaned here; read() checks whether they exist.
        if (QDir::isAbsolutePath(entry)) {
            out.append(QDir::cleanPath(entry));
            continue;
        }
        QString found;
        // The first folder that holds the entry wins.
        for (const QString& folder : m_attachmentFolders) {
            const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + entry);
            if (QFileInfo::exists(candidate)) {
                found = candidate;
                break;
            }
        }
        // If no folder holds the file, the name beside the base folder is returned, so read()
        // reports it as missing.
        if (found.isEmpty())
            found = QDir::cleanPath(m_options.baseFolder + QLatin1Char('/') + entry);
        out.append(found);
    }
    return out;
}

ImportRow ImportCheck::read(const QStringList& cells, qint64 rowNumber) const
{
    ImportRow row;
    row.rowNumber = rowNumber;
    row.item.ad = m_now;
    row.item.ud = m_now;
    // A wrong cell count is only a problem. The loop below still reads the cells that exist.
    if (cells.size() != m_columns)
        row.problems.append(
            QStringLiteral("这一行有 %1 列，标题行有 %2 列").arg(cells.size()).arg(m_columns));

    const ImportMapping& mapping = m_options.mapping;
    std::array<QString, 3> levels;
    QString path;
    // Cells beyond the mapping's columns are ignored.
    for (int c = 0; c < mapping.columnCount() && c < cells.size(); ++c) {
        const QString& key = mapping.key(c);
        if (key.isEmpty())
            continue;
        // As the export defused it, so a round trip is exact.
        const QString cell = SpreadsheetText::restored(cells.at(c));
        // The path column is kept aside and preferred over the level columns below.
        if (key == ImportFields::CategoryPath) {
            path = cell;
            continue;
        }
        const Field* f = FieldTable::byColumn(key);
        if (!f)
            continue;
        switch (f->kind) {
        case Field::Kind::Text:
        case Field::Kind::LongText:
            // A maxLength of 0 means no limit. A text that is too long is still stored; the
            // problem refuses the row.
            if (f->maxLength > 0 && cell.size() > f->maxLength)
                row.problems.append(problemTooLong(*f, cell.size()));
            row.item.*f->text = cell;
            break;
        case Field::Kind::Quantity: {
            const QString problem = readQuantity(cell, &row.item.sl);
            if (!problem.isEmpty())
                row.problems.append(problem);
            break;
        }
        case Field::Kind::Date: {
            // An empty date cell leaves the field as it is so far, with no problem.
            if (cell.trimmed().isEmpty())
                break;
            const QString stored = storedDate(cell);
            if (stored.isEmpty())
                row.problems.append(
                    QStringLiteral("“%1”不是日期：%2").arg(f->shortName, cell.trimmed()));
            else
                row.item.*f->text = stored;
            break;
        }
        case Field::Kind::Category:
            // The column name after its first character is the level number, 1 to 3, kept at index
            // level-1.
            levels[f->column.mid(1).toInt() - 1] = cell.trimmed();
            break;
        case Field::Kind::Attachments:
            // A later attachments column replaces the list of an earlier one.
            row.attachments = attachmentPaths(cell);
            break;
        default:
            break;
        }
    }
    // The name is checked after every cell, so a row whose name is not mapped is refused too.
    if (row.item.name.trimmed().isEmpty())
        row.problems.append(QStringLiteral("藏品名称为空"));

    // The category, from a path or one column per level.
    if (!path.trimmed().isEmpty()) {
        // "A > > C" or a trailing '>' yields an empty level. The path is then dropped with a
        // problem.
        for (const QString& part : path.split(QLatin1Char('>'))) {
            const QString name = part.trimmed();
            if (name.isEmpty()) {
                row.problems.append(QStringLiteral("分类“%1”中有空的级别").arg(path.trimmed()));
                row.categoryPath.clear();
                break;
            }
            row.categoryPath.append(name);
        }
        if (row.categoryPath.size() > 3) {
            row.problems.append(
                QStringLiteral("分类“%1”超过了三级").arg(row.categoryPath.join(Separator)));
            row.categoryPath.clear();
        }
    } else {
        // last is the deepest level filled. With levels 1 and 3 filled and level 2 empty, the gap
        // is reported as "填了3级分类，却没有填2级分类". If all levels are empty there is no category.
        int last = -1;
        for (int level = 0; level < 3; ++level) {
            if (!levels[level].isEmpty())
                last = level;
        }
        for (int level = 0; level <= last; ++level) {
            if (levels[level].isEmpty()) {
                row.problems.append(
                    QStringLiteral("填了%1级分类，却没有填%2级分类").arg(last + 1).arg(level + 1));
                row.categoryPath.clear();
                break;
            }
            row.categoryPath.append(levels[level]);
        }
    }
    // Each level's name must fit the stored text length.
    for (const QString& name : std::as_const(row.categoryPath)) {
        if (name.size() > FieldTable::MaxTextLength) {
            row.problems.append(QStringLiteral("分类名称“%1…”太长").arg(name.left(10)));
            row.categoryPath.clear();
            break;
        }
    }
    // Found levels fill f1..f3 and unknown ones stay 0. newCategoryLevels tells the importer how
    // many levels to make. An unknown category is a problem only when creating categories is
    // turned off.
    if (!row.categoryPath.isEmpty()) {
        const Resolved resolved = resolve(row.categoryPath);
        row.item.f1 = resolved.ids[0];
        row.item.f2 = resolved.ids[1];
        row.item.f3 = resolved.ids[2];
        row.newCategoryLevels = resolved.missing;
        if (resolved.missing > 0 && !m_options.createCategories)
            row.problems.append(
                QStringLiteral("分类“%1”不存在").arg(row.categoryPath.join(Separator)));
    }

    // Every attachment is checked here, whether it was given as an absolute or a relative entry.
    for (const QString& file : std::as_const(row.attachments)) {
        const QFileInfo info(file);
        if (!info.exists())
            row.problems.append(QStringLiteral("附件文件不存在：%1").arg(file));
        else if (!info.isFile())
            row.problems.append(QStringLiteral("附件不是普通文件：%1").arg(file));
        else if (!info.isReadable())
            row.problems.append(QStringLiteral("附件文件不能读取：%1").arg(file));
    }
    // The action is chosen from the row's ready() result.
    row.action = row.ready() ? ImportRow::Action::Add : ImportRow::Action::Refuse;
    return row;
}

bool ImportCheck::makeMissing(ImportRow& row, const MakeCategory& make)
{
    // Resolved again because earlier rows may have made some of these levels by now.
    const Resolved resolved = resolve(row.categoryPath);
    qint64 fis1 = 0;
    qint64 fis2 = 0;
    for (int level = 0; level < row.categoryPath.size(); ++level) {
        qint64 id = resolved.ids[level];
        // Only levels with id 0 are made. Planned ids below 0 are kept as they are.
        if (id == 0) {
            Category made{0, 0, row.categoryPath.at(level), fis1, fis2};
            // If make fails, the levels made before it stay in the hash and the row's f1..f3 stay
            // partly set.
            if (!make(level, &made))
                return false;
            // Added so later rows resolve this level and do not make it again.
            add(made);
            id = made.id;
        }
        (level == 0 ? fis1 : fis2) = id;
        (level == 0 ? row.item.f1 : level == 1 ? row.item.f2 : row.item.f3) = id;
    }
    return true;
}
