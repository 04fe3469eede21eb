/*
 * Provides a list model of search result ids for the picture gallery. The first screen of ids is
 * read at once on this connection, and the full list comes from a ResultIdReader worker. Each
 * row's name and first picture attachment are read lazily, in blocks of WindowRows rows kept in
 * m_windows. data() asks the ThumbnailLoader for a thumbnail the first time a row is shown.
 * onThumbnail stores the result in a cache limited by size in KiB, or marks the id unreadable.
 * Placeholders are drawn once per state and edge.
 */
#include "gallery/GalleryModel.h"

#include "common/PreviewImage.h"
#include "common/ResultIdReader.h"
#include "gallery/GalleryLog.h"
#include "gallery/ThumbnailLoader.h"
#include "store/attachments/StorePaths.h"
#include "store/collection/Collection.h"
#include "store/database/Database.h"
#include "store/model/AttachmentList.h"
#include "store/search/ResultRows.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Thumbnails kept in memory; the rest come back from the disk cache.
constexpr int ThumbnailBudgetKiB = 24 * 1024;
// Counts windows: each is inserted at the default cost of 1, so at most 40 stay.
constexpr int WindowsKept = 40;

int costOf(const QPixmap& pixmap)
{
    // Gives the cost in KiB. For example, 160×160 pixels at depth 32 gives 160*160*32/8/1024 =
    // 100. Every pixmap costs at least 1, and qint64 keeps the product from overflowing.
    return std::max(1, int(qint64(pixmap.width()) * pixmap.height() * pixmap.depth() / 8 / 1024));
}

} // namespace

GalleryModel::GalleryModel(Collection& collection, ThumbnailLoader& loader, QObject* parent)
    : QAbstractListModel(parent), m_collection(collection), m_loader(loader),
      m_idReader(new ResultIdReader(this))
{
    m_windows.setMaxCost(WindowsKept);
    m_thumbnails.setMaxCost(ThumbnailBudgetKiB);
    // m_keepRows is set by refresh before the worker starts.
    connect(m_idReader, &ResultIdReader::finished, this,
            [this](const QVector<qint64>& ids) { takeIds(ids, m_keepRows); });
    connect(m_idReader, &ResultIdReader::failed, this, &GalleryModel::failed);
    connect(&m_loader, &ThumbnailLoader::loaded, this, &GalleryModel::onThumbnail);
}

GalleryModel::~GalleryModel() = default;

bool GalleryModel::isReadingIds() const
{
    return m_idReader->isRunning();
}

void GalleryModel::show(const store::SearchCriteria& criteria)
{
    // The reset brackets the clearing, so views never see rows whose ids are gone.
    beginResetModel();
    m_criteria = criteria;
    m_shown = true;
    m_idReader->stop();
    m_ids.clear();
    m_windows.clear();
    m_thumbnails.clear();
    m_requested.clear();
    m_unreadable.clear();
    endResetModel();
    // An empty list means that every row may have changed.
    refresh({});
}

void GalleryModel::refresh(const QList<qint64>& changed)
{
    if (!m_shown)
        return;
    Database* db = m_collection.database();
    if (!db) {
        clear();
        return;
    }
    // An empty changed list drops every thumbnail; otherwise only the changed ids are dropped and
    // loaded again.
    if (changed.isEmpty()) {
        m_thumbnails.clear();
        m_unreadable.clear();
    } else {
        for (const qint64 id : changed) {
            m_thumbnails.remove(id);
            m_unreadable.remove(id);
        }
    }
    // The first screen at once from this connection; the rest from the worker.
    StoreError error;
    // One row more than a screen tells whether more exist. At most FirstScreen rows means the
    // whole result is here, so the worker is stopped.
    const QVector<qint64> first = ResultRows::ids(*db, m_criteria, {}, FirstScreen + 1, {}, &error);
    if (error.isError()) {
        Q_EMIT failed(error.description());
        return;
    }
    // With rows already shown, takeIds can update them in place instead of resetting the view.
    const bool keepRows = !m_ids.isEmpty();
    if (first.size() <= FirstScreen) {
        m_idReader->stop();
        takeIds(first, keepRows);
        return;
    }
    m_keepRows = true;
    m_idReader->start(db->path(), m_criteria, {});
    // Rows already shown stay until the worker's full list arrives. Otherwise the first screen is
    // shown now, and the full list later extends it.
    if (!keepRows)
        takeIds(first.mid(0, FirstScreen), false);
}

void GalleryModel::clear()
{
    m_idReader->stop();
    beginResetModel();
    m_ids.clear();
    m_windows.clear();
    m_thumbnails.clear();
    m_requested.clear();
    m_unreadable.clear();
    endResetModel();
}

void GalleryModel::takeIds(const QVector<qint64>& ids, bool keepRows)
{
    m_windows.clear();
    // For example, m_ids {5, 7} and ids {5, 7, 9}: the prefix matches, so rows 0–1 get dataChanged
    // and row 2 is inserted.
    if (keepRows && ids.size() >= m_ids.size() &&
        std::equal(m_ids.cbegin(), m_ids.cend(), ids.cbegin())) {
        // The rows on show stay where they are; the new ones follow.
        if (!m_ids.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
        if (ids.size() > m_ids.size()) {
            beginInsertRows(QModelIndex(), int(m_ids.size()), int(ids.size()) - 1);
            m_ids = ids;
            endInsertRows();
        }
    } else if (keepRows && ids.size() == m_ids.size()) {
        m_ids = ids;
        Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
    } else {
        beginResetModel();
        m_ids = ids;
        endResetModel();
    }
    // Signalled only once the final list is in.
    if (!m_idReader->isRunning())
        Q_EMIT idsComplete();
}

void GalleryModel::setEdge(int edge)
{
    if (edge == m_edge)
        return;
    m_edge = edge;
    // Loads for the old edge are dropped, and placeholders are redrawn at the new size.
    m_loader.dropPending();
    m_thumbnails.clear();
    m_requested.clear();
    m_placeholders.clear();
    if (!m_ids.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
}

void GalleryModel::dropPending()
{
    m_loader.dropPending();
    m_requested.clear();
}

int GalleryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

const GalleryModel::Entry* GalleryModel::entry(int row) const
{
    if (row < 0 || row >= m_ids.size())
        return nullptr;
    // A window that is not cached is read with one query for all of its ids.
    const int w = row / WindowRows;
    if (Window* window = m_windows.object(w))
        return &window->at(row % WindowRows);
    Database* db = m_collection.database();
    if (!db)
        return nullptr;
    const QVector<qint64> ids = m_ids.mid(w * WindowRows, WindowRows);
    StoreError error;
    const QHash<qint64, QVariantList> rows =
        ResultRows::read(*db, ids, {QStringLiteral("name"), QStringLiteral("fj")}, &error);
    // After a failed read the hash is empty, so every entry of the window is marked gone.
    if (error.isError())
        qCWarning(lcGallery) << "rows not read:" << error.text();
    auto* window = new Window;
    window->reserve(ids.size());
    for (const qint64 id : ids) {
        Entry e;
        e.id = id;
        const auto found = rows.constFind(id);
        if (found == rows.cend()) {
            e.gone = true;
        } else {
            e.name = found->at(0).toString();
            // Kept in a local: a loop over a temporary's member reads freed memory.
            const AttachmentList attachments = AttachmentList::parse(found->at(1).toString());
            for (const QString& stored : attachments.entries()) {
                // Only the first picture attachment is used.
                if (PreviewImage::isPictureName(stored)) {
                    e.picture = StorePaths::attachmentPath(m_collection.path(), stored);
                    break;
                }
            }
        }
        window->append(e);
    }
    // The cache takes ownership and may evict other windows to stay within 40.
    m_windows.insert(w, window);
    return &window->at(row % WindowRows);
}

QVariant GalleryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    const int row = index.row();
    // IdRole needs no row read.
    if (role == IdRole)
        return m_ids.at(row);
    const Entry* e = entry(row);
    if (!e)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        if (e->gone)
            return QStringLiteral("（已删除）");
        return e->name.isEmpty() ? QStringLiteral("（无名称）") : e->name;
    case Qt::DecorationRole:
    case StateRole: {
        State state = State::Loading;
        const QPixmap* thumbnail = nullptr;
        if (e->gone || e->picture.isEmpty()) {
            state = State::NoPicture;
        } else if (m_unreadable.contains(e->id)) {
            state = State::Unreadable;
        } else if ((thumbnail = m_thumbnails.object(e->id))) {
            state = State::Picture;
        } else if (!m_requested.contains(e->id)) {
            // The request is recorded with its row, so each id has at most one load in flight and
            // onThumbnail knows which row to update.
            m_requested.insert(e->id, row);
            m_loader.request(e->id, e->picture, m_edge);
        }
        if (role == StateRole)
            return int(state);
        // While waiting, the Loading placeholder is shown.
        return thumbnail ? *thumbnail : placeholder(state);
    }
    default:
        return {};
    }
}

void GalleryModel::onThumbnail(qint64 id, int edge, const QImage& image)
{
    const auto requested = m_requested.constFind(id);
    const int row = requested != m_requested.cend() ? *requested : -1;
    m_requested.remove(id);
    // A result drawn for an earlier edge is thrown away.
    if (edge != m_edge)
        return;
    if (image.isNull()) {
        // A null image is remembered as unreadable, so data() does not ask again until a refresh.
        m_unreadable.insert(id);
    } else {
        // Centred on a square, so every name sits at the same height.
        auto* pixmap = new QPixmap(m_edge, m_edge);
        pixmap->fill(Qt::transparent);
        QPainter p(pixmap);
        // For example, with edge 160, a 160×120 image is drawn at (0, 20).
        p.drawImage(QPoint((m_edge - image.width()) / 2, (m_edge - image.height()) / 2), image);
        p.end();
        m_thumbnails.insert(id, pixmap, costOf(*pixmap));
    }
    // Checks that the row still holds this id, because the ids may have changed since the request.
    if (row >= 0 && row < m_ids.size() && m_ids.at(row) == id)
        Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole, StateRole});
}

QPixmap GalleryModel::placeholder(State state) const
{
    const auto found = m_placeholders.constFind(int(state));
    if (found != m_placeholders.cend())
        return *found;
    // Drawn here: a frame, and for an item without a picture a small
    // landscape; for a picture that cannot be read the landscape crossed out.
    QPixmap pixmap(m_edge, m_edge);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(2.5, 2.5, m_edge - 5, m_edge - 5);
    p.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 1));
    p.setBrush(QColor(0xf4, 0xf4, 0xf4));
    p.drawRoundedRect(frame, 6, 6);
    if (state != State::Loading) {
        // s scales a drawing laid out for a 160-pixel edge, and o centres its 80×60 box. For
        // example, with edge 160, o is (40, 50).
        const qreal s = m_edge / 160.0;
        const QPointF o(m_edge / 2.0 - 40 * s, m_edge / 2.0 - 30 * s);
        QPainterPath hills;
        hills.moveTo(o + QPointF(0, 60 * s));
        hills.lineTo(o + QPointF(28 * s, 26 * s));
        hills.lineTo(o + QPointF(46 * s, 44 * s));
        hills.lineTo(o + QPointF(58 * s, 32 * s));
        hills.lineTo(o + QPointF(80 * s, 60 * s));
        hills.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xb4, 0xbe, 0xc8));
        p.drawPath(hills);
        p.setBrush(QColor(0xd8, 0xc0, 0x90));
        p.drawEllipse(o + QPointF(62 * s, 12 * s), 8 * s, 8 * s);
        p.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 2 * s));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(o, QSizeF(80 * s, 60 * s)));
        if (state == State::Unreadable) {
            p.setPen(QPen(QColor(0xc0, 0x40, 0x40), 3 * s));
            p.drawLine(o, o + QPointF(80 * s, 60 * s));
            p.drawLine(o + QPointF(80 * s, 0), o + QPointF(0, 60 * s));
        }
    }
    p.end();
    // Cached per state until setEdge clears the placeholders.
    m_placeholders.insert(int(state), pixmap);
    return pixmap;
}
