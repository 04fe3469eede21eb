#include "common/CommandState.h"

#include "common/EditMode.h"

#include <QAbstractButton>

namespace CommandState {

bool enabled(Command command, int editMode, bool resultShown, bool hasAttachments)
{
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
        {b.xpButton1, Command::Previous},
        {b.xpButton2, Command::GoTo},
        {b.xpButton3, Command::Next},
        {b.xpButton4, Command::Add},
        {b.xpButton5, Command::Modify},
        {b.xpButton6, Command::Delete},
        {b.xpButton7, Command::Save},
        {b.xpButton8, Command::Cancel},
        {b.xpButton9, Command::Page},
        {b.xpButton77, Command::PreviousAttachment},
        {b.xpButton88, Command::NextAttachment},
        {b.xpButton99, Command::Search},
    };
    for (const auto& entry : table) {
        if (entry.button)
            entry.button->setEnabled(enabled(entry.command, editMode, resultShown, hasAttachments));
    }
}

} // namespace CommandState
