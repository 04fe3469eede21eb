#include "gallery/ThumbnailLoader.h"

#include "common/PreviewImage.h"
#include "gallery/GalleryLog.h"

#include <QFileInfo>

namespace {

// A thumbnail keeps its picture's proportions inside the square.
QSize fitInside(const QSize& natural, const QSize& box)
{
    if (natural.width() <= box.width() && natural.height() <= box.height())
        return natural;
    return natural.scaled(box, Qt::KeepAspectRatio);
}

} // namespace

ThumbnailLoader::ThumbnailLoader(std::shared_ptr<const ThumbnailCache> cache, QObject* parent)
    : QObject(parent), m_cache(std::move(cache))
{
    // One core stays free for the window and the engine.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    m_pool.setObjectName(QStringLiteral("thumbnails"));
}

ThumbnailLoader::~ThumbnailLoader()
{
    m_pool.clear();
    m_pool.waitForDone();
}

void ThumbnailLoader::dropPending()
{
    m_pool.clear();
}

void ThumbnailLoader::waitForDone()
{
    m_pool.waitForDone();
}

QImage ThumbnailLoader::make(const ThumbnailCache& cache, const QString& path, int edge)
{
    // Only a regular file is opened: a FIFO or a device would block or never end.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    const QString key = ThumbnailCache::keyOf(info, edge);
    QImage image = cache.read(key);
    if (!image.isNull())
        return image;
    image = PreviewImage::load(path, QRect(0, 0, edge, edge), 1.0, &fitInside).image();
    if (image.isNull()) {
        qCDebug(lcGallery) << "no thumbnail for" << path;
        return {};
    }
    cache.write(key, image);
    return image;
}

void ThumbnailLoader::request(qint64 id, const QString& path, int edge)
{
    if (path.isEmpty()) {
        Q_EMIT loaded(id, edge, QImage());
        return;
    }
    // The loader waits for its workers before it goes, and an answer queued
    // to it is dropped once it has gone.
    m_pool.start([this, id, path, edge] {
        const QImage image = make(*m_cache, path, edge);
        QMetaObject::invokeMethod(
            this, [this, id, edge, image] { Q_EMIT loaded(id, edge, image); },
            Qt::QueuedConnection);
    });
}
