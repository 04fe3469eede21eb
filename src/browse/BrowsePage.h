#pragma once

#include "common/BrowseUi.h"

#include <QFrame>

// The browse page: search bar, item fields, attachment area,
// status line and item commands, laid out on the 774 x 467 page.
class BrowsePage : public QFrame {
    Q_OBJECT
public:
    explicit BrowsePage(QWidget* parent = nullptr);
    const BrowseUi& ui() const { return m_ui; }

private:
    void buildSearchBar();
    void buildItemFields();
    void buildAttachments();
    void buildStatusAndCommands();

    BrowseUi m_ui;
};
