#pragma once

#include <QString>

// A row of table fl.
struct Category {
    qint32 id = 0;
    qint32 pid = 0;
    QString name;
    qint32 fis1 = 0;
    qint32 fis2 = 0;

    int level() const { return fis1 == 0 ? 1 : (fis2 == 0 ? 2 : 3); }
};
