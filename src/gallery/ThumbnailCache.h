#pragma once

#include <QImage>
#include <QString>

class QFileInfo;

// Thumbnails already made, as PNG files in the user's cache folder. A
// thumbnail is found by the picture's path, size and time of change and the
// thumbnail's size, so a changed picture is never shown stale. The folder
// may be removed at any time; one that cannot be written only costs speed.
// Safe to use from several threads at once.
class ThumbnailCache {
public:
    // folder: where the files go; empty: $XDG_CACHE_HOME/xiulan/thumbnails.
    explicit ThumbnailCache(QString folder = QString());

    static QString defaultFolder();
    const QString& folder() const { return m_folder; }

    // The file name for a picture at a thumbnail size (edge in pixels).
    static QString keyOf(const QFileInfo& picture, int edge);

    // A null image when the cache does not hold it (or holds it damaged).
    QImage read(const QString& key) const;
    // Written whole, then renamed into place; false when the folder refused
    // it (read-only, full), which the caller may ignore.
    bool write(const QString& key, const QImage& image) const;
    // Removes what a killed run left half-written.
    void sweep() const;

private:
    QString pathOf(const QString& key) const;

    QString m_folder;
};
