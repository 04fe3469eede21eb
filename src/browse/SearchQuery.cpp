/*
 * Builds the id query of a search over the table cp from a SearchCriteria. The WHERE clause always
 * keeps del=0, adds the category levels, and adds one optional field test whose values go into
 * binds. The ORDER BY then follows orderBy. fieldColumn names the column, and isNumericField picks
 * an exact test or a LIKE test escaped by escapeLike.
 */
#include "browse/SearchQuery.h"

#include "common/NumberText.h"

QString SearchQuery::fieldColumn(int fieldIndex)
{
    static const char* const columns[] = {"",   "id", "name", "bh", "sl", "zt", "gd",
                                          "pj", "cz", "cc",   "zl", "jz", "xx"};
    // Entry 0 or any index outside 1..12 gives an empty column, which build treats as no field
    // restriction.
    if (fieldIndex < 1 || fieldIndex > 12)
        return {};
    return QLatin1String(columns[fieldIndex]);
}

QString SearchQuery::escapeLike(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

bool SearchQuery::build(const SearchCriteria& criteria, SearchQuery* out, QString* error,
                        bool lastRowOnly)
{
    QString where = QStringLiteral("(del=0)");
    QVariantList binds;
    // f2 and f3 are ignored whenever f1 is 0, even if they are set.
    if (criteria.f1 > 0) {
        where += QStringLiteral(" AND (f1=?)");
        binds.append(criteria.f1);
        // Lower levels count only under a chosen level 1.
        if (criteria.f2 > 0) {
            where += QStringLiteral(" AND (f2=?)");
            binds.append(criteria.f2);
        }
        if (criteria.f3 > 0) {
            where += QStringLiteral(" AND (f3=?)");
            binds.append(criteria.f3);
        }
    }
    const QString column = fieldColumn(criteria.fieldIndex);
    if (!criteria.keyword.isEmpty() && !column.isEmpty()) {
        // If the keyword is not a whole number, NumberText fills error and build returns false
        // with out left untouched.
        if (isNumericField(criteria.fieldIndex)) {
            qint32 number = 0;
            if (!NumberText::toWhole(criteria.keyword, &number, error))
                return false;
            where += QStringLiteral(" AND (%1=?)").arg(column);
            binds.append(number);
        } else {
            where += QStringLiteral(" AND (%1 LIKE ? ESCAPE '\\')").arg(column);
            // Keyword "a_b" binds "%a\_b%", which matches any value containing that exact text.
            binds.append(QStringLiteral("%") + escapeLike(criteria.keyword) + QStringLiteral("%"));
        }
    }
    // An unknown orderBy falls back to id; id as the second key orders rows with equal ud or sl.
    // lastRowOnly reverses the order and keeps one row, which is the last row of the ascending
    // order.
    QString order;
    if (criteria.orderBy == QLatin1String("ud"))
        order = lastRowOnly ? QStringLiteral("ud DESC, id DESC LIMIT 1") : QStringLiteral("ud, id");
    else if (criteria.orderBy == QLatin1String("sl"))
        order = lastRowOnly ? QStringLiteral("sl DESC, id DESC LIMIT 1") : QStringLiteral("sl, id");
    else
        order = lastRowOnly ? QStringLiteral("id DESC LIMIT 1") : QStringLiteral("id");
    // Only fixed text and column names from the table reach the SQL; keyword and ids reach it only
    // as binds.
    out->sql = QStringLiteral("SELECT id FROM cp WHERE %1 ORDER BY %2").arg(where, order);
    out->binds = binds;
    return true;
}
