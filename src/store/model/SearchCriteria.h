#pragma once

#include <QString>

namespace store {

// What a search asks for, already checked and converted by the search bar:
// the store does not read typed text.
struct SearchCriteria {
    qint64 f1 = 0; // category ids; 0: no restriction at this level
    qint64 f2 = 0; // (levels 2 and 3 count only under a chosen level 1)
    qint64 f3 = 0;
    int fieldIndex = 0; // search index of a FieldTable entry, 0 for none
    // A text field: the keyword (without surrounding blanks); empty for none.
    QString keyword;
    // A number field (id, sl): the keyword as a number. Without hasNumber
    // there is no condition on the field.
    bool hasNumber = false;
    qint64 number = 0;
    QString orderBy = QStringLiteral("id"); // "id", "ud" or "sl"; anything else is "id"

    bool operator==(const SearchCriteria&) const = default;
};

// Another order for a search's rows, chosen by a click on a column header:
// a column of the field table (anything else keeps the search's own order),
// ties in id order.
struct ResultSort {
    QString column; // empty: the search's own order
    bool descending = false;
};

} // namespace store
