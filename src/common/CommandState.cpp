/*
 * Maps the edit mode, whether a result is shown and whether the item has attachments to each
 * command's enabled state. apply() runs every non-null button of a CommandButtons through that
 * rule. The exchange button has no entry in the table, so apply() leaves it as it is.
 */
#include "common/CommandState.h"

#include "common/EditMode.h"

#include <QAbstractButton>

namespace CommandState {

bool enabled(Command command, int editMode, bool resultShown, bool hasAttachments)
{
    // Settings, like any other mode value, counts as neither editing nor browsing, so in that mode
    // only Page is enabled.
    const bool editing = editMode == EditMode::Adding || editMode == EditMode::Modifying;
    const bool browsing = editMode == EditMode::Browsing;
    switch (command) {
    case Command::Previous:
    case Command::GoTo:
    case Command::Next:
    case Command::Modify:
    case Command::Delete:
        return browsing && resultShown;
    case Command::Add:
    case Command::Search:
        return browsing;
    case Command::Save:
    case Command::Cancel:
        return editing;
    case Command::Page:
        return !editing;
    case Command::PreviousAttachment:
    case Command::NextAttachment:
        // While editing, the attachment buttons stay enabled whether or not attachments exist;
        // while browsing, they need at least one.
        return editing || (browsing && hasAttachments);
    }
    return false;
}

void apply(const CommandButtons& b, int editMode, bool resultShown, bool hasAttachments)
{
    const struct {
        QAbstractButton* button;
        Command command;
    } table[] = {
        {b.previousButton, Command::Previous},
        {b.goToButton, Command::GoTo},
        {b.nextButton, Command::Next},
        {b.addButton, Command::Add},
        {b.modifyButton, Command::Modify},
        {b.deleteButton, Command::Delete},
        {b.saveButton, Command::Save},
        {b.cancelButton, Command::Cancel},
        {b.pageButton, Command::Page},
        {b.previousAttachmentButton, Command::PreviousAttachment},
        {b.nextAttachmentButton, Command::NextAttachment},
        {b.searchButton, Command::Search},
    };
    for (const auto& entry : table) {
        // A null button is skipped, so a page may fill only part of the struct.
        if (entry.button)
            entry.button->setEnabled(enabled(entry.command, editMode, resultShown, hasAttachments));
    }
}

} // namespace CommandState
