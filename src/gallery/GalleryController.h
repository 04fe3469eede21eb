#pragma once

#include "store/model/SearchCriteria.h"

#include <QObject>

class QAction;
class WindowCommand;
class QWidget;
class Collection;
class EditMode;
class GalleryWindow;
struct Services;

// The command "图片墙…" (Ctrl+G): opens the one gallery window, or brings it
// to the front.
class GalleryController : public QObject {
    Q_OBJECT
public:
    // cacheFolder: where thumbnails are kept; empty: the user's cache folder.
    GalleryController(const Services& services, Collection& collection, const EditMode& mode,
                      QWidget* window, QObject* parent, QString cacheFolder = QString());

    void open();
    // With a collection open, never while an item is added or modified.
    bool available() const;
    void setCurrentCriteria(const store::SearchCriteria& criteria);

    QAction* action() const;
    // The window, nullptr before it was first opened.
    GalleryWindow* window() const;

Q_SIGNALS:
    // The user asked to see this item in the main window.
    void itemChosen(qint64 id);

private:
    QWidget* makeWindow();

    const Services& m_services;
    Collection& m_collection;
    QWidget* m_window;
    QString m_cacheFolder;
    WindowCommand* m_command = nullptr;
    store::SearchCriteria m_criteria;
};
