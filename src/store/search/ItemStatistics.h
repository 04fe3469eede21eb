#pragma once

#include "store/model/SearchCriteria.h"
#include "store/model/StoreError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

namespace store {

// Items in use counted by one field: per group the items, their total
// quantity and the sum of the estimated values (jz) that read as a number.
//
// A value reads as a number when, with blanks at both ends and a trailing
// "元" left out, it is 1 to 13 digits, plain or grouped by thousands with
// ",", optionally followed by "." and one or two digits ("1,200 元",
// "35.5"). Anything else that is not blank ("约500", "1.234", "-5") is
// counted as not readable. Sums are kept in fen, so they are exact.
class ItemStatistics {
public:
    enum class Grouping { Level1, Level2, Level3, State, Period, Condition, Material };

    struct Group {
        QString name;
        qint64 items = 0;
        qint64 quantity = 0;   // sum of sl
        qint64 valueFen = 0;   // sum of the readable values, in fen
        qint64 unreadable = 0; // values neither blank nor readable
    };
    struct UnreadableValue {
        qint64 id = 0;
        QString name;
        QString value;
    };

    static QList<Grouping> groupings();
    // The field's name from the field table ("1级分类", "藏品状态", "材质" ...).
    static QString caption(Grouping grouping);
    static std::optional<Grouping> byCaption(const QString& caption);

    static QString uncategorised() { return QStringLiteral("（未分类）"); }
    static QString unfilled() { return QStringLiteral("（未填写）"); }

    // "1200", "1200.5", "0.05": yuan without trailing zeros.
    static QString valueText(qint64 fen);
    // The column captions of a table of groups and one group's line, as a
    // CSV file has them (a name a spreadsheet would run is defused).
    static QStringList header();
    static QStringList row(const Group& group);
    // The groups added up, named name.
    static Group total(const QList<Group>& groups, const QString& name);

    // Groups by descending item count, then by name. scope: the items of that
    // search; nullptr: every item in use.
    static bool read(Database& db, Grouping grouping, const SearchCriteria* scope,
                     QList<Group>* out, StoreError* error);
    // The values counted as unreadable, by id.
    static bool unreadable(Database& db, const SearchCriteria* scope, QList<UnreadableValue>* out,
                           StoreError* error);
};

} // namespace store
