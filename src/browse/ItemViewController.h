#pragma once

#include <QObject>

struct MainContext;

// The item view: Reset0, ShowRow, previous, next, go to and GotoIndex.
class ItemViewController : public QObject {
    Q_OBJECT
public:
    ItemViewController(MainContext& ctx, QObject* parent);

    void reset0();
    bool showRow();
    void previous();
    void next();
    void goTo();
    void gotoIndex(int n);

    // Stored date text as shown: the general form with date and time.
    static QString displayDate(const QString& stored);

private:
    void showStatus();

    MainContext& m_ctx;
};
