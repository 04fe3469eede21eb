#pragma once

#include "common/BrowseUi.h"

#include <QObject>

struct MainState;

// The attachment list of the item on show.
class AttachmentController : public QObject {
    Q_OBJECT
public:
    AttachmentController(MainState& state, const AttachmentPanelUi& panel, QObject* parent);

    // Entries of an fj list: the non-empty pieces between "|".
    static QStringList entries(const QString& fj);

    // Empties the list and the preview.
    void clear();
    // Fills List1 from FjText and selects the last entry.
    void listPics();

private:
    MainState& m_state;
    AttachmentPanelUi m_panel;
};
