#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

struct Field;

// A row of table cp. The columns are listed, with their captions and rules,
// in FieldTable; text() and setText() reach any of them by column name, so
// a caller can loop over the field table instead of naming each member.
struct Item {
    qint64 id = 0;
    QString name;
    QString bh;
    qint64 sl = 0;
    QString zt;
    QString gd;
    QString pj;
    QString cz;
    QString cc;
    QString zl;
    QString jz;
    QString xx;
    QString ad; // "YYYY-MM-DD HH:MM:SS", local time
    QString ud;
    qint64 f1 = 0; // category ids; 0 for none
    qint64 f2 = 0;
    qint64 f3 = 0;
    QString fj = QStringLiteral("|"); // "|" alone: no attachments
    qint64 del = 0;

    // A column's value as text (numbers in decimal); empty for an unknown column.
    QString text(const QString& column) const;
    QString text(const Field& field) const;
    // Sets a column from text; false for an unknown column or a number
    // column given something that is no whole number (the value is kept).
    bool setText(const QString& column, const QString& value);
    bool setText(const Field& field, const QString& value);

    // The entries of the attachment list fj: the stored names between "|".
    QStringList attachments() const;

    // The stored form of a moment: "YYYY-MM-DD HH:MM:SS".
    static QString dateText(const QDateTime& when);

    bool operator==(const Item&) const = default;
};
