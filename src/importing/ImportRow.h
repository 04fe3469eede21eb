#pragma once

#include "store/model/Item.h"

#include <QStringList>

// One row of the file as it will be stored, with what keeps it out.
struct ImportRow {
    enum class Action { Add, Update, Skip, Refuse };

    qint64 rowNumber = 0;      // line or sheet row
    Item item;                 // the typed columns; f1..f3 once categories are known
    QStringList categoryPath;  // up to three names, empty for none
    int newCategoryLevels = 0; // how many of them do not exist yet (the deepest ones)
    QStringList attachments;   // full paths of the files to copy
    QStringList problems;      // Chinese reasons; any of them refuses the row
    Action action = Action::Add;
    qint64 existingId = 0; // Update and Skip: the item with the same 自定义编号

    bool ready() const { return problems.isEmpty(); }
};
