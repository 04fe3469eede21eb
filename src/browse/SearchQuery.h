#pragma once

#include "browse/SearchCriteria.h"

#include <QStringList>
#include <QVariantList>

// The id query of a search over cp: criteria as bound values, never as text.
struct SearchQuery {
    QString sql;
    QVariantList binds;

    // Column of each optional-field entry (empty for entry 0).
    static QString fieldColumn(int fieldIndex);
    static bool isNumericField(int fieldIndex) { return fieldIndex == 1 || fieldIndex == 4; }
    // "abc" -> "abc" with %, _ and \ escaped for LIKE ... ESCAPE '\'.
    static QString escapeLike(const QString& text);

    // False with the reason when the keyword cannot be used (a number field
    // given text). lastRowOnly: the id of the last row in sort order alone.
    static bool build(const SearchCriteria& criteria, SearchQuery* out, QString* error,
                      bool lastRowOnly = false);
};
