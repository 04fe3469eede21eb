#pragma once

#include "controls/PropertyBag.h"

#include <QList>
#include <QString>

#include <utility>

// A form description: the stored values of each control by object name, as
// kept in the repository. The text has one section per control:
//
//   [<object name>]
//   Caption = 上一个
//   BackStyle = 2
//
// Blank lines and lines starting with '#' are skipped; a value may be put in
// double quotes (a doubled quote inside stands for one) to keep its blanks.
// Section and key names are compared without regard to case.
class ButtonForm {
public:
    static ButtonForm parse(const QString& text);
    // An empty form when the file cannot be read.
    static ButtonForm fromFile(const QString& path);

    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    PropertyBag values(const QString& name) const;
    QStringList names() const;

private:
    qsizetype indexOf(const QString& name) const;

    QList<std::pair<QString, PropertyBag>> m_entries;
};
