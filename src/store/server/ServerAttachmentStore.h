#pragma once

#include "store/model/StoreError.h"

#include <QString>

class ServerConnection;

// Attachments of a collection on a server: each file in chunks of
// ChunkBytes, with its size and SHA-256, so that no file is ever held whole
// in memory and a copy on a computer can be checked against the server's.
namespace ServerAttachmentStore {

constexpr qint64 ChunkBytes = 1 << 20;

// The file at path has this size and SHA-256 (hex).
bool matches(const QString& path, qint64 size, const QByteArray& hash);
// Stores the file at filePath under storedName (replacing what had that
// name). Inside the caller's transaction when one is open, else in its own.
bool upload(ServerConnection& conn, const QString& storedName, const QString& filePath,
            StoreError* error);
// Writes the attachment to targetPath, whole or not at all; its size and
// SHA-256 are checked against the server's before it takes the name.
bool download(ServerConnection& conn, const QString& storedName, const QString& targetPath,
              StoreError* error);
// The attachment as a file of the local cache (cacheBase names the cache
// like a collection file names its attachment folder): a cached copy whose
// size and SHA-256 match the server's is used, anything else fetched again.
bool cached(ServerConnection& conn, const QString& storedName, const QString& cacheBase,
            QString* localPath, StoreError* error);

} // namespace ServerAttachmentStore
