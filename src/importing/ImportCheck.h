#pragma once

#include "importing/ImportOptions.h"
#include "importing/ImportRow.h"
#include "store/model/Category.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <array>
#include <functional>

// Turns the cells of a row into the item it will be, and says what keeps it
// out: a text longer than its field allows, a quantity that is no whole
// number of 0 or more, a date that is none, an unknown category when none may
// be made, a missing attachment file, a row with more or fewer cells than the
// header. Knows the collection's categories and those the import makes.
class ImportCheck {
public:
    ImportCheck(const ImportOptions& options, const QList<Category>& categories, int columns,
                const QDateTime& now);

    // The row as it will be stored; its categories resolved as far as they
    // exist (the levels still to make counted in newCategoryLevels).
    ImportRow read(const QStringList& cells, qint64 rowNumber) const;

    // The ids of the path's levels (0 where a level does not exist yet, below
    // 0 where a preview only plans it) and how many of its deepest levels are
    // still to make.
    struct Resolved {
        std::array<qint64, 3> ids{};
        int missing = 0;
    };
    Resolved resolve(const QStringList& path) const;
    // A category made (or, in a preview, planned with an id below 0).
    void add(const Category& category);
    // The levels of the row's category path that do not exist yet, top down,
    // made through make (which gives the new category its id and pid) and
    // added; the row's f1..f3 then name the whole path. False when make fails.
    using MakeCategory = std::function<bool(int level, Category* category)>;
    bool makeMissing(ImportRow& row, const MakeCategory& make);

    // The stored form of a date typed in a file; empty when it is none.
    static QString storedDate(const QString& text);
    // Attachment entries of a cell ("a.jpg|照片/b.png"), as full paths.
    QStringList attachmentPaths(const QString& cell) const;

private:
    static QString key(qint64 fis1, qint64 fis2, const QString& name);

    ImportOptions m_options;
    int m_columns = 0;
    QString m_now;
    QHash<QString, qint64> m_categories; // key() -> id
    QStringList m_attachmentFolders;     // where relative names are looked for
};
