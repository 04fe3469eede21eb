#pragma once

#include <QStringList>

class Collection;

// Deletes an item: the row first, committed, and only then its stored files.
class ItemRemover {
public:
    struct Result {
        bool ok = false;
        QString error;          // the description of a failed delete
        QStringList notDeleted; // stored entries whose file is still there
    };

    // entries: the item's attachment list; pending full paths are never touched,
    // nor an entry that would lie outside the attachment folder.
    static Result remove(Collection& collection, qint64 id, const QStringList& entries);
};
