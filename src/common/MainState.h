#pragma once

#include "store/CategoryNames.h"
#include "store/Database.h"
#include "store/RecordSet.h"

#include <QStringList>
#include <QVector>

#include <memory>

// The main window's state for its whole life (frmMain's shared values).
struct MainState {
    enum Mode : qint16 { Browsing = 0, Adding = 1, Modifying = 2, Settings = 3 };

    QString appPath;
    QString winDir;
    QString dataPath;
    std::unique_ptr<Database> db;
    std::unique_ptr<RecordSet> rs;

    QString orderBy = QStringLiteral("id");
    qint16 editMode = Settings;
    qint64 editId = 0;
    qint32 adminOk = 0;
    int fl1Index = 0;
    int fl2Index = 0;
    int fl3Index = 0;
    int fieldIndex = 0;
    QString keyWord;
    qint64 recId = 0;
    // A search result is on show (the navigation commands apply to it).
    bool resultShown = false;
    int recCount = 0;
    int recNo = 0;
    QString fjText;
    qint32 frmMainX = 0; // twips
    qint32 frmMainY = 0;

    // Lookup tables.
    CategoryNames flName;
    QVector<qint64> fl1Id{0};
    QVector<qint64> fl2Id{0};
    QVector<qint64> fl3Id{0};
    QStringList dwText = QStringList(16, QString());

    void releaseLookups()
    {
        flName.clear();
        fl1Id = {0};
        fl2Id = {0};
        fl3Id = {0};
        dwText = QStringList(16, QString());
    }
};
