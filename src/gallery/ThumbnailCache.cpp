/*
 * Keeps thumbnails as PNG files under one folder. Each file is named by a SHA-1 hex digest of the
 * picture's identity and edge, and it lives in a subfolder named by the digest's first two
 * characters. write goes through a temporary file that is then renamed into place, and sweep
 * clears what interrupted writes left behind.
 */
#include "gallery/ThumbnailCache.h"

#include "files/TemporaryFile.h"
#include "gallery/GalleryLog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

ThumbnailCache::ThumbnailCache(QString folder)
    : m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

QString ThumbnailCache::defaultFolder()
{
    // GenericCacheLocation is $XDG_CACHE_HOME, or ~/.cache without it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/xiulan/thumbnails");
}

// Absolute path, byte size, modification time in milliseconds and edge, joined by newlines.
// Changing the picture or asking for another edge gives a new key; the old file is simply no
// longer looked up.
QString ThumbnailCache::keyOf(const QFileInfo& picture, int edge)
{
    const QByteArray identity =
        picture.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(picture.size()) + '\n' +
        QByteArray::number(
            picture.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()) +
        '\n' + QByteArray::number(edge);
    return QString::fromLatin1(
               QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".png");
}

// For example, a key starting 3fa9 is stored at folder/3f/ followed by the full key.
QString ThumbnailCache::pathOf(const QString& key) const
{
    // A level of 256 folders keeps each one small for a large collection.
    return m_folder + QLatin1Char('/') + key.left(2) + QLatin1Char('/') + key;
}

QImage ThumbnailCache::read(const QString& key) const
{
    const QString path = pathOf(key);
    const QFileInfo info(path);
    // A missing file is a plain miss and is not logged; only a file that fails to decode is
    // logged.
    if (!info.isFile())
        return {};
    QImageReader reader(path, "png");
    QImage image = reader.read();
    if (image.isNull())
        qCDebug(lcGallery) << "cached thumbnail not read:" << path << reader.errorString();
    return image;
}

bool ThumbnailCache::write(const QString& key, const QImage& image) const
{
    const QString path = pathOf(key);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // The temporary file is made with mode 0600 next to the target. DontCloseHandle leaves the
    // descriptor with it, and the flush makes a write error show before the rename.
    TemporaryFile part;
    FileError error;
    if (!part.create(path, 0600, &error)) {
        qCDebug(lcGallery) << "thumbnail not cached:" << error.description();
        return false;
    }
    QFile out;
    if (!out.open(part.handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
        !image.save(&out, "PNG") || !out.flush()) {
        qCDebug(lcGallery) << "thumbnail not cached:" << path << out.errorString();
        return false;
    }
    out.close();
    // No flush to disk: a thumbnail lost to a crash is only made again.
    if (!part.replaceTarget(&error)) {
        qCDebug(lcGallery) << "thumbnail not cached:" << error.description();
        return false;
    }
    return true;
}

void ThumbnailCache::sweep() const
{
    const QDir root(m_folder);
    for (const QString& sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        TemporaryFile::removeStale(root.filePath(sub));
}
