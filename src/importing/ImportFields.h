#pragma once

#include <QList>
#include <QString>

// What a column of a file can become: a field of the field table, the
// category (as one path or one level per column), or nothing. Keys are the
// field's column in cp; "path" names the category path, "" nothing.
namespace ImportFields {

struct Target {
    QString key;
    QString caption; // as the window shows it
};

inline const QString Skip = QString();
inline const QString CategoryPath = QStringLiteral("path");

// Every target in the order the window offers them, "不导入" first.
const QList<Target>& targets();
// The caption of a key; "不导入" for an unknown one.
QString caption(const QString& key);
// Names a column header may carry for a key besides its caption: the field's
// other names (search caption, short name, label), as the export and the
// item panel write them.
QList<QString> names(const QString& key);

} // namespace ImportFields
