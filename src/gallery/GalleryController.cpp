/*
 * Wraps a WindowCommand that owns the "图片墙…" action, decides when it is available and creates the
 * gallery window through makeWindow on first use. The controller remembers the current search
 * criteria, so a window created later starts with them and an existing one is kept up to date. It
 * relays the window's itemChosen signal.
 */
#include "gallery/GalleryController.h"

#include "common/WindowCommand.h"
#include "gallery/GalleryWindow.h"
#include "store/collection/Collection.h"

#include <QKeySequence>
#include <QWidget>

GalleryController::GalleryController(const Services& services, Collection& collection,
                                     const EditMode& mode, QWidget* window, QObject* parent,
                                     QString cacheFolder)
    : QObject(parent), m_services(services), m_collection(collection), m_window(window),
      m_cacheFolder(std::move(cacheFolder))
{
    // The factory lambda runs only when the command needs a window, which is never before the
    // first open.
    m_command = new WindowCommand(
        QStringLiteral("图片墙…"), QStringLiteral("actionGallery"),
        QKeySequence(Qt::CTRL | Qt::Key_G), collection, mode, window,
        [this] { return makeWindow(); }, this);
}

bool GalleryController::available() const
{
    return m_command->available();
}

QAction* GalleryController::action() const
{
    return m_command->action();
}

GalleryWindow* GalleryController::window() const
{
    // The static_cast holds because makeWindow is the only factory given to the command.
    return static_cast<GalleryWindow*>(m_command->opened());
}

void GalleryController::open()
{
    m_command->open();
}

QWidget* GalleryController::makeWindow()
{
    // Parented to the main window.
    auto* gallery = new GalleryWindow(m_services, m_collection, m_cacheFolder, m_window);
    gallery->setCurrentCriteria(m_criteria);
    connect(gallery, &GalleryWindow::itemChosen, this, &GalleryController::itemChosen);
    return gallery;
}

void GalleryController::setCurrentCriteria(const store::SearchCriteria& criteria)
{
    // Stored even without a window, so that makeWindow can apply it later.
    m_criteria = criteria;
    if (GalleryWindow* w = window())
        w->setCurrentCriteria(criteria);
}
