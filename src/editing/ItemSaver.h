#pragma once

#include "store/Item.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

class Collection;

// Writes the edited item: the row, the copies of the files chosen while
// editing and the attachment list, all or nothing. The copies are made before
// the commit and taken away again when any write fails.
class ItemSaver {
public:
    struct Request {
        bool adding = true;
        // The typed columns; id names the row to rewrite when not adding.
        // The dates, fj and del are set here.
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
    };

    struct Result {
        bool ok = false;
        qint64 id = 0;
        QString fj;
        // The attachment list after the save: copied entries under their stored names.
        QStringList entries;
        // One line per file that could not be copied, each ending in CR LF.
        QString failures;
        QString error; // what the user reads about a failed write
        // Nothing was written: the row changed since the edit began.
        bool changedMeanwhile = false;
    };

    // A pending entry is a full path chosen while editing, not yet copied.
    static bool isPending(const QString& entry) { return entry.startsWith(QLatin1Char('/')); }
    static QString failureLine(const QString& entry);

    // beforeCopy runs before each file is copied (the busy picture).
    static Result save(Collection& collection, const Request& request,
                       const std::function<void()>& beforeCopy = {});
};
