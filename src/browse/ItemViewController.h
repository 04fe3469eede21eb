#pragma once

#include "common/BrowseUi.h"
#include "common/Messages.h"

#include <QObject>

class QLabel;
class QWidget;
struct MainState;
struct Services;

// The item view: Reset0, ShowRow, previous, next, go to and GotoIndex, and
// the status line.
class ItemViewController : public QObject {
    Q_OBJECT
public:
    ItemViewController(const Services& services, MainState& state, const BrowseUi& page,
                       QLabel* title, QWidget* window, QObject* parent);

    void reset0();
    // A new result stands in the record set: count it and show its row.
    void showResult();
    bool showRow();
    void previous();
    void next();
    void goTo();
    void gotoIndex(int n);

    // Stored date text as shown: the general form with date and time.
    static QString displayDate(const QString& stored);

Q_SIGNALS:
    // The panel was emptied; its attachment list is to be cleared too.
    void viewCleared();
    // A row was shown; FjText holds its attachment list.
    void itemShown();

private:
    void showStatus();

    const Services& m_services;
    MainState& m_state;
    BrowseUi m_page;
    QLabel* m_title;
    QWidget* m_window;
    Messages m_messages;
};
