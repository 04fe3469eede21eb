#pragma once

#include "common/BrowseUi.h"
#include "common/CommandButtons.h"
#include "common/Messages.h"

#include <QObject>

class AccessGate;
class QListWidgetItem;
struct MainState;
struct Services;

// The attachment panel: the list of the item's attachments, the preview,
// opening an attachment, stepping through the list, and, while an item is
// added or modified, adding files and removing entries.
class AttachmentController : public QObject {
    Q_OBJECT
public:
    AttachmentController(const Services& services, MainState& state, AccessGate& gate,
                         const AttachmentPanelUi& panel, const CommandButtons& commands,
                         QObject* parent);

    // Entries of an fj list: the non-empty pieces between "|".
    static QStringList entries(const QString& fj);
    // The preview's side for a file that is not shown as a picture.
    static constexpr int IconSize = 64;

    // Empties the list and the preview.
    void clear();
    // ListPics: fills List1 from FjText and selects the last entry.
    void listPics();
    // ShowPics: previews an entry; pending marks a file added in this edit.
    void showPics(const QString& name, bool pending = false);

    // Double-click on the preview: opens the selected attachment.
    void open();
    // Image1: appends a chosen file as an entry not copied yet.
    void add();
    // Image2: removes the selected entry (and its stored file, when asked).
    void remove();
    void previous();
    void next();

    // The mode changed: add and remove are offered only while an item is
    // added or modified, and the stepping buttons follow the mode.
    void modeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool editing() const;
    void showEditIcons();
    static bool isPending(const QListWidgetItem* item);
    QString pathOf(const QString& name, bool pending) const;
    void clearPreview();
    void selectRow(int row);
    void showCurrent();
    void onCurrentRowChanged(int row);

    const Services& m_services;
    MainState& m_state;
    AccessGate& m_gate;
    AttachmentPanelUi m_panel;
    CommandButtons m_commands;
    Messages m_messages;
    bool m_selecting = false;
};
