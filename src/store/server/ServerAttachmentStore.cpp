/*
 * Moves attachment files between the local disk and the server's attachment and attachment_chunk
 * tables. upload first puts a placeholder attachment row, then writes the file as chunk rows
 * numbered from 0, and fills in the size and hex SHA-256 only after every chunk is stored.
 * download reads chunks by seq until one is missing, hashing them as they are written to a
 * SafeFile. It puts the file in place only if the total size and hash equal what describe read
 * beforehand. cached lets a local copy stand in for the server's attachment as long as matches
 * says its size and hash agree.
 */
#include "store/server/ServerAttachmentStore.h"

#include "files/FileError.h"
#include "files/SafeFile.h"
#include "store/attachments/StorePaths.h"
#include "store/server/ServerConnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace ServerAttachmentStore {

namespace {

StoreError fileError(const FileError& e)
{
    return StoreError::fileFailed(e.description(), e.errorNumber());
}

StoreError openError(const QFile& file)
{
    return fileError(FileError(FileError::Operation::Open, file.fileName(), EIO));
}

// The server's size and hash of storedName; RowDeleted when it has none.
bool describe(ServerConnection& conn, const QString& storedName, qint64* size, QByteArray* hash,
              StoreError* error)
{
    ServerRows rows;
    if (!conn.query(QStringLiteral("SELECT size, sha256 FROM attachment WHERE name = $1"),
                    {storedName}, &rows, error))
        return false;
    // A name with no attachment row is reported as RowDeleted, so a caller cannot tell a name that
    // was never stored from one that was removed.
    if (rows.count() == 0) {
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    *size = rows.int64(0, 0);
    *hash = rows.bytes(0, 1);
    return true;
}

} // namespace

bool matches(const QString& path, qint64 size, const QByteArray& hash)
{
    QFile file(path);
    // The size is compared before any reading, so a copy of the wrong length costs no hashing. A
    // missing path, a folder or an unopenable file all count as not matching.
    if (!QFileInfo(path).isFile() || file.size() != size || !file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash sha(QCryptographicHash::Sha256);
    // toHex gives lowercase hex, the same form upload stores in sha256.
    return sha.addData(&file) && sha.result().toHex() == hash;
}

bool upload(ServerConnection& conn, const QString& storedName, const QString& filePath,
            StoreError* error)
{
    QFile file(filePath);
    if (!QFileInfo(filePath).isFile() || !file.open(QIODevice::ReadOnly)) {
        openError(file).reportTo(error);
        return false;
    }
    // upload begins, commits and rolls back a transaction itself only when none is open. Inside
    // the caller's transaction, a failure is only reported, and rolling back is left to the
    // caller.
    const bool own = !conn.inTransaction();
    if (own && !conn.begin(error))
        return false;
    const auto fail = [&](const StoreError& e) {
        if (own)
            conn.rollback();
        e.reportTo(error);
        return false;
    };
    StoreError e;
    // The old row is deleted before the placeholder is inserted, so uploading under an existing
    // name replaces it. The placeholder has size 0 and an empty hash until the final UPDATE.
    if (!conn.query(QStringLiteral("DELETE FROM attachment WHERE name = $1"), {storedName}, &e) ||
        !conn.query(
            QStringLiteral("INSERT INTO attachment (name, size, sha256) VALUES ($1, 0, '')"),
            {storedName}, &e))
        return fail(e);
    QCryptographicHash sha(QCryptographicHash::Sha256);
    qint64 size = 0;
    // seq runs 0, 1, 2, … with no gaps, because download stops at the first seq that has no row.
    // An empty file writes no chunk and stores size 0.
    for (int seq = 0;; ++seq) {
        const QByteArray chunk = file.read(ChunkBytes);
        if (chunk.isEmpty()) {
            // An empty read means either end of file or a read error; file.error() tells the two
            // apart.
            if (file.error() != QFileDevice::NoError)
                return fail(fileError(FileError(FileError::Operation::Read, filePath, EIO)));
            break;
        }
        sha.addData(chunk);
        size += chunk.size();
        if (!conn.query(QStringLiteral("INSERT INTO attachment_chunk (name, seq, data) VALUES "
                                       "($1, $2, $3)"),
                        {storedName, seq, chunk}, &e))
            return fail(e);
    }
    // Size and hash are written only after every chunk has been inserted. For example, a 2.5 MiB
    // file gives chunks 0 to 2, and its size is the sum of the three chunk lengths.
    if (!conn.query(QStringLiteral("UPDATE attachment SET size = $2, sha256 = $3 WHERE name = $1"),
                    {storedName, size, QString::fromLatin1(sha.result().toHex())}, &e))
        return fail(e);
    if (own && !conn.commit(&e))
        return fail(e);
    return true;
}

bool download(ServerConnection& conn, const QString& storedName, const QString& targetPath,
              StoreError* error)
{
    qint64 size = 0;
    QByteArray hash;
    if (!describe(conn, storedName, &size, &hash, error))
        return false;
    // The result of mkpath is not checked; a folder that could not be made shows up as a failure
    // when SafeFile opens.
    QDir().mkpath(QFileInfo(targetPath).absolutePath());
    SafeFile out(targetPath);
    FileError fe;
    if (!out.open(&fe)) {
        fileError(fe).reportTo(error);
        return false;
    }
    QCryptographicHash sha(QCryptographicHash::Sha256);
    qint64 written = 0;
    for (int seq = 0;; ++seq) {
        ServerRows rows;
        if (!conn.query(QStringLiteral("SELECT data FROM attachment_chunk WHERE name = $1 AND "
                                       "seq = $2"),
                        {storedName, seq}, &rows, error, true))
            return false;
        // A missing seq ends the loop, so a chunk lost from the middle shows up as a size or hash
        // mismatch below, not as a separate error.
        if (rows.count() == 0)
            break;
        const QByteArray chunk = rows.bytes(0, 0);
        sha.addData(chunk);
        written += chunk.size();
        if (out.write(chunk) != chunk.size()) {
            fileError(out.error()).reportTo(error);
            return false;
        }
    }
    // Another cataloguer may have replaced it meanwhile: never keep a mix.
    if (written != size || sha.result().toHex() != hash) {
        // out is not committed on this path, so nothing is put under targetPath.
        StoreError::server(StoreError::Kind::Conflict,
                           QStringLiteral("附件 %1 在读取期间被改动").arg(storedName))
            .reportTo(error);
        return false;
    }
    // Only commit puts the written bytes under targetPath.
    if (!out.commit(&fe)) {
        fileError(fe).reportTo(error);
        return false;
    }
    return true;
}

bool cached(ServerConnection& conn, const QString& storedName, const QString& cacheBase,
            QString* localPath, StoreError* error)
{
    // The stored name resolves inside the cache folder, or not at all.
    const QString path = StorePaths::attachmentPath(cacheBase, storedName);
    // An empty path from attachmentPath means the stored name does not resolve inside the cache
    // folder; this is reported as RowDeleted.
    if (path.isEmpty()) {
        StoreError::rowDeleted().reportTo(error);
        return false;
    }
    qint64 size = 0;
    QByteArray hash;
    if (!describe(conn, storedName, &size, &hash, error))
        return false;
    // A cached copy is reused only when it matches. Otherwise it is downloaded again to the same
    // path, and download reads the size and hash from the server a second time.
    if (!matches(path, size, hash) && !download(conn, storedName, path, error))
        return false;
    *localPath = path;
    return true;
}

} // namespace ServerAttachmentStore
