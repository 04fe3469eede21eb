/*
 * Reads and rewrites the newest dw row, and adds an all-empty row when load finds the table empty.
 * Both functions build their SQL from the column names dw0..dw15 and hand back the statement's
 * error text on failure.
 */
#include "store/DictionaryTable.h"

#include "store/Database.h"

namespace DictionaryTable {

bool load(Database& db, QStringList* texts, QString* error)
{
    *texts = QStringList(Columns, QString());
    QStringList columns;
    for (int i = 0; i < Columns; ++i)
        columns.append(QStringLiteral("dw%1").arg(i));
    Statement s(db, QStringLiteral("SELECT %1 FROM dw ORDER BY id DESC LIMIT 1")
                        .arg(columns.join(QLatin1Char(','))));
    if (s.next()) {
        for (int i = 0; i < Columns; ++i)
            (*texts)[i] = s.text(i);
        return true;
    }
    // No row and no error means the table is empty. *texts already holds sixteen empty texts,
    // which matches the row inserted below.
    if (!s.error().isEmpty()) {
        if (error)
            *error = s.error();
        return false;
    }
    QStringList marks(Columns, QStringLiteral("?"));
    Statement add(db, QStringLiteral("INSERT INTO dw (%1) VALUES (%2)")
                          .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    add.bindAll(QVariantList(Columns, QVariant(QString(QLatin1String("")))));
    if (add.exec())
        return true;
    if (error)
        *error = add.error();
    return false;
}

bool write(Database& db, int column, const QString& text, QString* error)
{
    if (column < 0 || column >= Columns) {
        if (error)
            *error = QStringLiteral("no such column: dw%1").arg(column);
        return false;
    }
    // Targets the row with the highest id. On an empty table this matches nothing but still
    // succeeds, and DictionaryStore::write tells that case apart.
    Statement s(
        db, QStringLiteral("UPDATE dw SET dw%1=? WHERE id=(SELECT MAX(id) FROM dw)").arg(column));
    s.bind(1, text);
    if (s.exec())
        return true;
    if (error)
        *error = s.error();
    return false;
}

} // namespace DictionaryTable
