#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>

// What the health check of a collection found.
struct HealthReport {
    struct Attachment {
        qint64 itemId = 0;
        QString itemName;
        QString entry;        // as listed in fj
        bool invalid = false; // names a place outside the attachment folder
    };
    // The text index of the contains search. Absent is no problem: the
    // search scans.
    enum class SearchIndexState {
        NotChecked, // the check did not get that far, or could not run
        Absent,
        Sound,
        Damaged, // differs from the items, damaged itself, or a piece is missing
    };
    struct UnknownCategory {
        qint64 itemId = 0;
        QString itemName;
        int level = 1;
        qint64 categoryId = 0;
    };

    QString dataPath;
    QDateTime when;

    bool integrityRan = false;
    QStringList integrity; // the engine's findings; "ok" alone for a sound file
    QList<Attachment> missing;
    QStringList orphans; // files no item names, relative to the attachment folder
    bool orphansChecked = false;
    QList<UnknownCategory> unknownCategories;
    SearchIndexState searchIndex = SearchIndexState::NotChecked;
    QString searchIndexNote; // why it was not checked, when that was no failure
    QStringList errors;      // checks that could not run, and why

    qint64 itemsChecked = 0;
    qint64 entriesChecked = 0;
    qint64 filesChecked = 0;

    bool integrityOk() const
    {
        return integrityRan && integrity == QStringList{QStringLiteral("ok")};
    }
    // The number of findings (a check that could not run counts as one).
    qint64 problemCount() const;
    bool healthy() const { return problemCount() == 0; }
    // Every part was checked (a read-only open cannot compare the index).
    bool allChecked() const { return integrityRan && searchIndex != SearchIndexState::NotChecked; }
    // The index can (and should) be made anew.
    bool searchIndexRebuildable() const
    {
        return searchIndex == SearchIndexState::Absent || searchIndex == SearchIndexState::Damaged;
    }
    // The report as a user reads it.
    QString text() const;
};
