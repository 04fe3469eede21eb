#pragma once

#include "gallery/ThumbnailCache.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <memory>

// Makes thumbnails off the window's thread: from the cache when it holds
// one, else decoded at thumbnail size (never at full size first) and kept in
// the cache. Requests not started yet can be dropped when the view moves on.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailLoader(std::shared_ptr<const ThumbnailCache> cache,
                             QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // Asks for the thumbnail of the picture at path for item id; answered by
    // loaded(). An empty path is answered at once as unreadable.
    void request(qint64 id, const QString& path, int edge);
    // Drops the requests that have not started.
    void dropPending();
    // Waits for the requests that have started (tests, the window's end).
    void waitForDone();

    // A thumbnail as the view shows it, made on the calling thread (the
    // same work a request does).
    static QImage make(const ThumbnailCache& cache, const QString& path, int edge);

Q_SIGNALS:
    // image is null when the picture is missing, not a file or damaged.
    void loaded(qint64 id, int edge, const QImage& image);

private:
    std::shared_ptr<const ThumbnailCache> m_cache;
    QThreadPool m_pool;
};
