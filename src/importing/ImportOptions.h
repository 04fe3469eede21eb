#pragma once

#include "importing/ImportMapping.h"

#include <QString>

// Everything the user chose for one import.
struct ImportOptions {
    // An item whose 自定义编号 is already in the collection (or earlier in
    // the file): left out, written over, or added anyway.
    enum class Duplicates { Skip, Update, Add };

    ImportMapping mapping;
    // A category not yet in the collection is made; else the row is refused.
    bool createCategories = true;
    Duplicates duplicates = Duplicates::Skip;
    // Where attachment names that are no full paths are looked for: the
    // folder of the file.
    QString baseFolder;
};
