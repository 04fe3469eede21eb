#pragma once

#include "common/BrowseUi.h"
#include "common/CommandButtons.h"
#include "common/Messages.h"

#include <QObject>

class AccessGate;
class Collection;
class EditMode;
class QListWidgetItem;
struct Services;

// The attachment panel: the list of the item's attachments, the preview,
// opening an attachment, stepping through the list, and, while an item is
// added or modified, adding files and removing entries.
class AttachmentController : public QObject {
    Q_OBJECT
public:
    AttachmentController(const Services& services, Collection& collection, const EditMode& mode,
                         AccessGate& gate, const AttachmentPanelUi& panel,
                         const CommandButtons& commands, QObject* parent);

    // The preview's side for a file that is not shown as a picture.
    static constexpr int IconSize = 64;

    // Empties the list and the preview.
    void clear();
    // ListPics: fills the list from an item's attachment list and selects the last entry.
    void listPics(const QString& fj);
    // ShowPics: previews an entry; pending marks a file added in this edit.
    void showPics(const QString& name, bool pending = false);

    // Double-click on the preview: opens the selected attachment.
    void open();
    // The add label: appends a chosen file as an entry not copied yet.
    void add();
    // The remove label: removes the selected entry (and its stored file, when asked).
    void remove();
    void previous();
    void next();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool editing() const;
    void showEditIcons();
    static bool isPending(const QListWidgetItem* item);
    QString pathOf(const QString& name, bool pending) const;
    void clearPreview();
    // Paints what waits to be painted in the window, now.
    void paintPending();
    void selectRow(int row);
    void showCurrent();
    void onCurrentRowChanged(int row);

    const Services& m_services;
    Collection& m_collection;
    const EditMode& m_mode;
    AccessGate& m_gate;
    AttachmentPanelUi m_panel;
    CommandButtons m_commands;
    Messages m_messages;
    bool m_selecting = false;
};
