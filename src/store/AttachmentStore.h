#pragma once

#include <QString>

class Collection;

// The stored attachments of an item: its fj list and the files it names.
namespace AttachmentStore {

// fj without every occurrence of name ("|" when nothing is left).
QString without(const QString& fj, const QString& name);

// Deletes the stored file of one attachment and drops its name from the
// item's fj as one step: the file is moved aside, fj written in a
// transaction, and the moved file deleted after the commit. On any failure
// the file is put back and the row stays as it was. newFj receives the fj
// now stored.
bool removeStored(Collection& collection, qint64 itemId, const QString& storedName,
                  const QString& filePath, QString* newFj, QString* error);

} // namespace AttachmentStore
