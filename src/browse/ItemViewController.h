#pragma once

#include "common/BrowseUi.h"
#include "common/Messages.h"

#include <QObject>

class StoreError;

class Collection;
class EditMode;
class QLabel;
class QWidget;
class SearchResults;
struct Services;

// The item view: Reset0, ShowRow, previous, next, go to and GotoIndex, and
// the status line.
class ItemViewController : public QObject {
    Q_OBJECT
public:
    ItemViewController(const Services& services, const Collection& collection,
                       SearchResults& results, EditMode& mode, const BrowseUi& page, QLabel* title,
                       QWidget* window, QObject* parent);

    // Back to browsing with an empty panel (Reset0).
    void reset0();
    void previous();
    void next();
    void goTo();
    void gotoIndex(int n);

    // Stored date text as shown: the general form with date and time.
    static QString displayDate(const QString& stored);

Q_SIGNALS:
    // The panel was emptied; its attachment list is to be cleared too.
    void viewCleared();

private:
    void clearPanel();
    // A new result, or none, is on show.
    void onResultsChanged();
    // Fills the panel from the item on show.
    void showCurrent();
    void showStatus();
    // The row moved to; says why when it could not be read.
    void moved(bool read, const StoreError& error);

    const Services& m_services;
    const Collection& m_collection;
    SearchResults& m_results;
    EditMode& m_mode;
    BrowseUi m_page;
    QLabel* m_title;
    QWidget* m_window;
    Messages m_messages;
};
