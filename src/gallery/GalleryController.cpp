#include "gallery/GalleryController.h"

#include "common/EditMode.h"
#include "gallery/GalleryWindow.h"
#include "store/Collection.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

GalleryController::GalleryController(const Services& services, Collection& collection,
                                     const EditMode& mode, QWidget* window, QObject* parent,
                                     QString cacheFolder)
    : QObject(parent), m_services(services), m_collection(collection), m_mode(mode),
      m_window(window), m_cacheFolder(std::move(cacheFolder))
{
    m_action = new QAction(QStringLiteral("图片墙…"), window);
    m_action->setObjectName(QStringLiteral("actionGallery"));
    m_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    m_action->setShortcutContext(Qt::WindowShortcut);
    m_action->setShortcutVisibleInContextMenu(true);
    window->addAction(m_action);
    connect(m_action, &QAction::triggered, this, &GalleryController::open);
    connect(&m_mode, &EditMode::changed, this, &GalleryController::updateAction);
    connect(&m_collection, &Collection::opened, this, &GalleryController::updateAction);
    connect(&m_collection, &Collection::closed, this, &GalleryController::updateAction);
    updateAction();
}

bool GalleryController::available() const
{
    return m_collection.isOpen() && (m_mode.isBrowsing() || m_mode.kind() == EditMode::Settings);
}

void GalleryController::updateAction()
{
    m_action->setEnabled(available());
}

GalleryWindow* GalleryController::window() const
{
    return m_gallery;
}

void GalleryController::open()
{
    if (!available())
        return;
    if (!m_gallery) {
        m_gallery = new GalleryWindow(m_services, m_collection, m_cacheFolder, m_window);
        m_gallery->setCurrentCriteria(m_criteria);
        connect(m_gallery, &GalleryWindow::itemChosen, this, &GalleryController::itemChosen);
    }
    m_gallery->show();
    m_gallery->raise();
    m_gallery->activateWindow();
}

void GalleryController::setCurrentCriteria(const store::SearchCriteria& criteria)
{
    m_criteria = criteria;
    if (m_gallery)
        m_gallery->setCurrentCriteria(criteria);
}
