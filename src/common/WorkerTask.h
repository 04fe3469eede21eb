#pragma once

#include "common/BusyBox.h"

#include <functional>

class TaskControl;
class QWidget;

// Long work off the window's thread: the work runs on a worker thread while
// this thread keeps handling events (so the window repaints), with every
// input kept out. After QuietMs a box shows how far the work has come; Esc or
// its button asks the work to stop through its TaskControl.
namespace WorkerTask {

constexpr int QuietMs = 500; // no box for shorter work
constexpr int PollMs = 30;   // the box follows the work this often

// Returns when the work has ended; false when a stop was asked. The work
// must not touch widgets.
bool run(QWidget* window, const BusyBox::Texts& texts,
         const std::function<void(TaskControl&)>& work, int quietMs = QuietMs);

} // namespace WorkerTask
