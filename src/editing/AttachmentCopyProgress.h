#pragma once

#include "store/model/ItemSave.h"

class QWidget;

// The copying of a save's new files as the user sees it: on a worker thread,
// the window kept from input, and after half a second a box with the
// progress and a 取消 button that stops the save.
namespace AttachmentCopyProgress {

inline constexpr const char* ObjectName = "AttachmentCopyProgress";

ItemSave::CopyRunner runner(QWidget* window);

} // namespace AttachmentCopyProgress
