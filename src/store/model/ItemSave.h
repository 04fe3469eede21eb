#pragma once

#include "store/model/Item.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

class TaskControl;

// One save of an edited item: the row, the copies of the files chosen while
// editing and the attachment list, all or nothing.
struct ItemSave {
    // Runs the copying of the new files (work), perhaps on another thread
    // while the caller waits; false when the user asked to stop it.
    using CopyRunner = std::function<bool(const std::function<void(TaskControl&)>& work)>;

    bool adding = true;
    // The typed columns; id names the row to rewrite when not adding.
    // The dates, fj and del are set by the save.
    Item item;
    QStringList entries; // the attachment list: stored names and pending full paths
    // Per entry: false for one read from the stored list, which is never
    // copied even when it reads like a full path. Missing: by its form.
    QList<bool> pending;
    QDateTime now;
    // Modifying: the row as it was when the edit began. A row changed
    // meanwhile by another program is not overwritten unless asked.
    std::optional<Item> original;
    bool overwrite = false;
    // Modifying on a server: the item's version when the edit began.
    qint64 version = 0;
    // Missing: the copies are made at once on the calling thread.
    CopyRunner runCopies;
    // Runs before the files are copied (the busy picture).
    std::function<void()> beforeCopy;

    // A pending entry is a full path chosen while editing, not yet copied.
    static bool isPending(const QString& entry) { return entry.startsWith(QLatin1Char('/')); }
};

struct ItemSaveResult {
    bool ok = false;
    bool cancelled = false; // the user stopped the copying: nothing was stored
    qint64 id = 0;
    QString fj;
    // The attachment list after the save: copied entries under their stored names.
    QStringList entries;
    // One line per file that could not be copied or put in place, each ending in CR LF.
    QString failures;
    QString error; // what the user reads about a failed write
    // Nothing was written: the row changed since the edit began.
    bool changedMeanwhile = false;
    // On a server: another cataloguer changed (or deleted) the item since
    // the edit began; nothing was written.
    bool conflict = false;
    bool deletedMeanwhile = false;

    static QString failureLine(const QString& entry);
    // A file the saved list names that could not be moved into place.
    static QString notPlacedLine(const QString& storedName, const QString& why);
    // What the user reads after stopping the copying.
    static QString cancelledText();
};

// What a delete left: the row is gone; files that stayed are named.
struct ItemRemoval {
    bool ok = false;
    QString error;          // the description of a failed delete
    QStringList notDeleted; // stored entries whose file is still there
};
