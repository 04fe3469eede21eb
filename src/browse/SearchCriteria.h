#pragma once

#include <QString>

// What the search bar asks for, as ids and texts.
struct SearchCriteria {
    qint32 f1 = 0; // 0: no restriction at this level
    qint32 f2 = 0;
    qint32 f3 = 0;
    int fieldIndex = 0; // entry of the optional field list, 0 for none
    QString keyword;    // without surrounding blanks
    QString orderBy = QStringLiteral("id");
};
