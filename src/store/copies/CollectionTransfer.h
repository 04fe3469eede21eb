#pragma once

#include "store/model/StoreError.h"

#include <QString>
#include <QStringList>

#include <functional>

class Database;
class ServerConnection;

// Moves a whole collection between a file and a server: items with their
// ids, categories, the dictionary, the id counters and the attachments.
// Either direction is all or nothing, and a round trip gives back the same
// rows and the same files.
namespace CollectionTransfer {

// done of total steps; returns false to stop (nothing is then left behind).
using Progress = std::function<bool(qint64 done, qint64 total)>;

struct Report {
    qint64 items = 0;
    qint64 categories = 0;
    qint64 attachments = 0;
    // Names in the items' attachment lists whose files were not there.
    QStringList missingFiles;
};

// Uploads the collection of file (its attachments from the folder beside
// it) into the empty database of conn, in one transaction.
bool upload(Database& file, ServerConnection& conn, const Progress& progress, Report* report,
            StoreError* error);

// Writes the collection of conn as a new file at targetPath (which must not
// exist yet), made from the empty collection emptyCollection; the
// attachments go to the folder beside it. Read from one snapshot of the server.
// within, when given, runs in the same snapshot and the new file's
// transaction once the rows are in.
using Within = std::function<bool(Database& file, ServerConnection& conn, StoreError* error)>;
bool download(ServerConnection& conn, const QString& emptyCollection, const QString& targetPath,
              const Progress& progress, Report* report, StoreError* error,
              const Within& within = {});

} // namespace CollectionTransfer
