/*
 * Builds the thumbnail wall: a list view in icon mode over a GalleryModel, which gets thumbnails
 * from a ThumbnailLoader, which reads and writes a ThumbnailCache made here for the given folder.
 * The window keeps the current criteria and a stale flag. Collection and item changes reach the
 * model at once while the window is visible; while it is hidden they only set the flag, and
 * showEvent then reloads. The edge comes from settings, applyEdge rounds and clamps it, and it is
 * stored back whenever the slider moves. Enter or a double click emits itemChosen with the current
 * row's id.
 */
#include "gallery/GalleryWindow.h"

#include "gallery/GalleryModel.h"
#include "gallery/ThumbnailCache.h"
#include "gallery/ThumbnailLoader.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "store/collection/Collection.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Settings key whose value is the edge in pixels as text; the slider counts in EdgeStep units, so
// 96 to 256 pixels become slider values 3 to 8.
const QString EdgeKey = QStringLiteral("GalleryThumbSize");
constexpr int EdgeStep = 32;

// Enter on the wall shows the item, as a double click does.
class EnterFilter : public QObject {
public:
    EnterFilter(std::function<void()> onEnter, QObject* parent)
        : QObject(parent), m_onEnter(std::move(onEnter))
    {
    }

protected:
    // Return and keypad Enter both count. Returning true consumes the key so the view does not
    // also act on it; every other event passes on to the view.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onEnter();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

} // namespace

GalleryWindow::GalleryWindow(const Services& services, Collection& collection,
                             const QString& cacheFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services), m_collection(collection),
      m_cache(std::make_shared<ThumbnailCache>(cacheFolder))
{
    setObjectName(QStringLiteral("GalleryWindow"));
    setWindowTitle(QStringLiteral("图片墙"));
    resize(900, 640);
    // Half-written files left by an interrupted run are removed before the loader can write into
    // the folder.
    m_cache->sweep();
    // The loader is built before the model because the model holds it by reference; both are
    // parented to the window.
    m_loader = new ThumbnailLoader(m_cache, this);
    m_model = new GalleryModel(m_collection, *m_loader, this);

    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("galleryView"));
    m_view->setAccessibleName(QStringLiteral("图片墙"));
    m_view->setViewMode(QListView::IconMode);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setMovement(QListView::Static);
    m_view->setUniformItemSizes(true);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setModel(m_model);
    m_view->installEventFilter(new EnterFilter([this] { chooseCurrent(); }, this));

    m_edgeSlider = new QSlider(Qt::Horizontal, this);
    m_edgeSlider->setObjectName(QStringLiteral("thumbSizeSlider"));
    m_edgeSlider->setAccessibleName(QStringLiteral("缩略图大小"));
    m_edgeSlider->setRange(SmallestEdge / EdgeStep, LargestEdge / EdgeStep);
    m_edgeSlider->setPageStep(1);
    m_edgeSlider->setFixedWidth(200);
    auto* edgeLabel = new QLabel(QStringLiteral("缩略图大小："), this);
    edgeLabel->setBuddy(m_edgeSlider);

    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("galleryCountLabel"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_countLabel, 1);
    bar->addWidget(edgeLabel);
    bar->addWidget(m_edgeSlider);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(bar);

    bool ok = false;
    // Without settings, or with a missing or non-numeric value, ok stays false and 160 is used; an
    // out-of-range stored value is rounded and clamped by applyEdge.
    const int stored = m_services.settings ? m_services.settings->value(EdgeKey).toInt(&ok) : 0;
    applyEdge(ok ? stored : 160);
    // The slider is set from the model's edge after clamping, and before valueChanged is
    // connected, so this first value is neither applied twice nor stored again.
    m_edgeSlider->setValue(m_model->edge() / EdgeStep);

    connect(m_edgeSlider, &QSlider::valueChanged, this, [this](int value) {
        applyEdge(value * EdgeStep);
        if (m_services.settings)
            m_services.settings->store(EdgeKey, QString::number(m_model->edge()));
    });
    connect(m_view, &QListView::doubleClicked, this, &GalleryWindow::chooseCurrent);
    // Thumbnails of rows scrolled away are not made; the rows on show ask again.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_model,
            &GalleryModel::dropPending);
    connect(m_model, &GalleryModel::idsComplete, this, &GalleryWindow::updateCount);
    connect(m_model, &QAbstractItemModel::modelReset, this, &GalleryWindow::updateCount);
    connect(m_model, &GalleryModel::failed, this, [this](const QString& error) {
        m_countLabel->setText(QStringLiteral("读取藏品时出现错误：") + error);
    });
    // While hidden, changed items are not re-read one by one; the stale flag makes the next show
    // reload the whole result instead.
    connect(&m_collection, &Collection::itemsChanged, this, [this](const QList<qint64>& ids) {
        if (isVisible())
            m_model->refresh(ids);
        else
            m_stale = true;
    });
    connect(&m_collection, &Collection::opened, this, &GalleryWindow::reload);
    connect(&m_collection, &Collection::closed, this, &GalleryWindow::updateCount);
    // The model is emptied before the collection closes, and the stale flag makes a later show
    // read again.
    connect(&m_collection, &Collection::aboutToClose, this, [this] {
        m_model->clear();
        m_stale = true;
    });
    updateCount();
}

GalleryWindow::~GalleryWindow() = default;

void GalleryWindow::setCurrentCriteria(const store::SearchCriteria& criteria)
{
    m_criteria = criteria;
    m_stale = true;
    reload();
}

void GalleryWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        reload();
}

void GalleryWindow::reload()
{
    // Hidden, it only notes that it is behind.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    if (m_collection.isOpen())
        m_model->show(m_criteria);
    else
        m_model->clear();
    // Selecting the first row gives Enter a current item at once.
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(0));
    updateCount();
}

void GalleryWindow::applyEdge(int edge)
{
    // Rounds down to a multiple of 32, then clamps: 200 gives 192; 50 gives 0, then 96; 300 gives
    // 288, then 256.
    edge = std::clamp(edge / EdgeStep * EdgeStep, SmallestEdge, LargestEdge);
    m_model->setEdge(edge);
    m_view->setIconSize(QSize(edge, edge));
    // Each cell adds 16 pixels of margin and one text line for the name under the icon.
    m_view->setGridSize(QSize(edge + 16, edge + fontMetrics().height() + 16));
}

// Checked in this order: a closed collection, an empty result, ids still being read (even when
// rows are already shown), then the final count. idsComplete and modelReset call this again.
void GalleryWindow::updateCount()
{
    if (!m_collection.isOpen()) {
        m_countLabel->setText(QStringLiteral("没有打开数据库。"));
    } else if (m_model->rowCount() == 0) {
        m_countLabel->setText(QStringLiteral("没有藏品。"));
    } else if (m_model->isReadingIds()) {
        m_countLabel->setText(QStringLiteral("正在读取藏品…"));
    } else {
        m_countLabel->setText(QStringLiteral("共 %1 件藏品").arg(m_model->rowCount()));
    }
}

// Without a current row nothing is emitted; the id is read through IdRole as a 64-bit integer.
void GalleryWindow::chooseCurrent()
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid())
        Q_EMIT itemChosen(current.data(GalleryModel::IdRole).toLongLong());
}
