#pragma once

#include "store/model/MovePlan.h"

#include <QString>

// What the category commands of a CollectionWriter take and give back.

// A category as the window shows it: its id, its parents and its level (1-3).
struct CategoryKey {
    qint64 id = 0;
    qint64 fis1 = 0;
    qint64 fis2 = 0;
    int level = 0;
};

// A new category under (fis1, fis2); parentName is the parent's name as
// shown, which must still be the parent's when the category is written.
struct NewCategory {
    QString name;
    qint64 fis1 = 0;
    qint64 fis2 = 0;
    QString parentName;

    int level() const { return fis2 > 0 ? 3 : fis1 > 0 ? 2 : 1; }
};

// Why a delete was refused: what the category still holds.
struct CategoryContents {
    qint64 children = 0;
    qint64 items = 0;

    bool isEmpty() const { return children == 0 && items == 0; }
};

// A move among the siblings.
struct SiblingMove {
    qsizetype siblings = 0; // how many there were (1: nothing to move)
    MovePlan::Outcome outcome = MovePlan::Outcome::NotFound;
    // Categories below the sibling it changed places with.
    qint64 descendants = 0;
};
