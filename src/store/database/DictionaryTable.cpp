/*
 * Reads and rewrites the newest row of table dw, with column names dw0..dw15 built from Columns.
 * load creates a row when the table is empty, so a later write normally finds one; both report
 * failures through the caller's StoreError.
 */
#include "store/database/DictionaryTable.h"

#include "store/database/Database.h"

#include <sqlite3.h>

namespace {

QStringList columnNames()
{
    QStringList columns;
    for (int i = 0; i < DictionaryTable::Columns; ++i)
        columns.append(QStringLiteral("dw%1").arg(i));
    return columns;
}

} // namespace

namespace DictionaryTable {

bool load(Database& db, QStringList* texts, StoreError* error)
{
    *texts = QStringList(Columns, QString());
    const QStringList columns = columnNames();
    Statement s(db, QStringLiteral("SELECT %1 FROM dw ORDER BY id DESC LIMIT 1")
                        .arg(columns.join(QLatin1Char(','))));
    if (s.next()) {
        for (int i = 0; i < Columns; ++i)
            (*texts)[i] = s.text(i);
        return true;
    }
    // next() is false both for an empty table and for a failed step; only the failure is reported,
    // and an empty table goes on to the insert.
    if (s.storeError().isError()) {
        s.storeError().reportTo(error);
        return false;
    }
    QStringList marks(Columns, QStringLiteral("?"));
    Statement add(db, QStringLiteral("INSERT INTO dw (%1) VALUES (%2)")
                          .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    // Each of the sixteen placeholders gets the same empty text.
    add.bindAll(QVariantList(Columns, QVariant(QString(QLatin1String("")))));
    if (add.exec())
        return true;
    add.storeError().reportTo(error);
    return false;
}

bool write(Database& db, int column, const QString& text, StoreError* error)
{
    // A column outside 0..15 is refused before any SQL is built, so no out-of-range name like dw16
    // reaches the statement.
    if (column < 0 || column >= Columns) {
        StoreError::fromCode(SQLITE_ERROR, QStringLiteral("no such column: dw%1").arg(column))
            .reportTo(error);
        return false;
    }
    // The column name is one of the sixteen, never typed text.
    Statement s(
        db, QStringLiteral("UPDATE dw SET dw%1=? WHERE id=(SELECT MAX(id) FROM dw)").arg(column));
    s.bind(1, text);
    if (!s.exec()) {
        s.storeError().reportTo(error);
        return false;
    }
    // A successful UPDATE that changed nothing means the subquery found no row, which is reported
    // as a deleted row.
    if (db.changes() == 0) {
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    return true;
}

} // namespace DictionaryTable
