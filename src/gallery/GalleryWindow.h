#pragma once

#include "store/model/SearchCriteria.h"

#include <QWidget>

#include <memory>

class QLabel;
class QListView;
class QSlider;
class Collection;
class GalleryModel;
class ThumbnailCache;
class ThumbnailLoader;
struct Services;

// The items of the current result as a wall of thumbnails, each item's first
// picture with its name below, beside the main window. Follows the search
// and every saved change; a double click (or Enter) shows the item in the
// main window.
class GalleryWindow : public QWidget {
    Q_OBJECT
public:
    // cacheFolder: where thumbnails are kept; empty: the user's cache folder.
    GalleryWindow(const Services& services, Collection& collection, const QString& cacheFolder,
                  QWidget* parent);
    ~GalleryWindow() override;

    void setCurrentCriteria(const store::SearchCriteria& criteria);
    GalleryModel* model() const { return m_model; }
    ThumbnailLoader* loader() const { return m_loader; }

    // Thumbnail edges the slider offers, in pixels.
    static constexpr int SmallestEdge = 96;
    static constexpr int LargestEdge = 256;

Q_SIGNALS:
    void itemChosen(qint64 id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void applyEdge(int edge);
    void updateCount();
    void chooseCurrent();

    const Services& m_services;
    Collection& m_collection;
    std::shared_ptr<ThumbnailCache> m_cache;
    ThumbnailLoader* m_loader;
    GalleryModel* m_model;
    QListView* m_view;
    QSlider* m_edgeSlider;
    QLabel* m_countLabel;
    store::SearchCriteria m_criteria;
    bool m_stale = true; // changed while hidden: read when shown
};
