#pragma once

#include <QString>

// A row of table fl.
struct Category {
    qint64 id = 0;
    qint64 pid = 0; // sort key among siblings
    QString name;
    qint64 fis1 = 0; // 0 on level 1; else the level-1 ancestor
    qint64 fis2 = 0; // 0 on levels 1 and 2; else the level-2 parent

    int level() const { return fis1 == 0 ? 1 : (fis2 == 0 ? 2 : 3); }
};
