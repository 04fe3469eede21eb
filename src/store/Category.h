#pragma once

#include <QString>

// A row of table fl.
struct Category {
    qint64 id = 0;
    qint64 pid = 0;
    QString name;
    qint64 fis1 = 0;
    qint64 fis2 = 0;

    int level() const { return fis1 == 0 ? 1 : (fis2 == 0 ? 2 : 3); }
};
