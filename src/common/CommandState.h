#pragma once

#include "common/CommandButtons.h"

// The one place that decides which command buttons are enabled: from the
// mode, whether a result is shown and whether the item has attachments.
namespace CommandState {

enum class Command {
    Previous,
    GoTo,
    Next,
    Add,
    Modify,
    Delete,
    Save,
    Cancel,
    Page,
    PreviousAttachment,
    NextAttachment,
    Search
};

bool enabled(Command command, int editMode, bool resultShown, bool hasAttachments);
void apply(const CommandButtons& buttons, int editMode, bool resultShown, bool hasAttachments);

} // namespace CommandState
