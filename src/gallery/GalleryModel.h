#pragma once

#include "store/model/SearchCriteria.h"

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QVector>

#include <memory>

class Collection;
class ResultIdReader;
class ThumbnailLoader;

// The items of a result in the search's order, each with its name and the
// thumbnail of its first picture. Ids come first for the first screen, then
// all of them from a worker; names and picture paths are read a window of
// rows at a time as the view asks; thumbnails are made off this thread and
// kept within a memory budget, so a million items cost their ids only.
class GalleryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, StateRole };
    enum class State { Loading, Picture, NoPicture, Unreadable };

    // Rows read at once, and ids shown before the worker has them all.
    static constexpr int WindowRows = 100;
    static constexpr int FirstScreen = 240;

    GalleryModel(Collection& collection, ThumbnailLoader& loader, QObject* parent = nullptr);
    ~GalleryModel() override;

    // Shows the result of these criteria (from its first row).
    void show(const store::SearchCriteria& criteria);
    // Reads the result again after a write, keeping the rows where they are
    // when their number stays; changed: the items written (empty: any).
    void refresh(const QList<qint64>& changed);
    // Shows nothing (the collection closes).
    void clear();
    void setEdge(int edge);
    // Thumbnails asked for and not started are dropped (the view moved on);
    // the rows on show ask again as they are painted.
    void dropPending();
    int edge() const { return m_edge; }
    // True until the worker has every id.
    bool isReadingIds() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // Every id of the result is known (rowCount is final).
    void idsComplete();
    // The ids could not be read; the text for the user.
    void failed(const QString& error);

private:
    struct Entry {
        qint64 id = 0;
        QString name;
        QString picture; // the first picture's path; empty when none
        bool gone = false;
    };
    using Window = QVector<Entry>;

    const Entry* entry(int row) const;
    void takeIds(const QVector<qint64>& ids, bool keepRows);
    void onThumbnail(qint64 id, int edge, const QImage& image);
    QPixmap placeholder(State state) const;

    Collection& m_collection;
    ThumbnailLoader& m_loader;
    ResultIdReader* m_idReader;
    store::SearchCriteria m_criteria;
    bool m_shown = false;
    bool m_keepRows = false; // the answer being read refreshes the rows on show
    QVector<qint64> m_ids;
    mutable QCache<int, Window> m_windows;
    mutable QCache<qint64, QPixmap> m_thumbnails; // cost in KiB
    mutable QHash<qint64, int> m_requested;       // id -> its row when asked
    QSet<qint64> m_unreadable;
    int m_edge = 160;
    mutable QHash<int, QPixmap> m_placeholders; // by state, at the edge
};
