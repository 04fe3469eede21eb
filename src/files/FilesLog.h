#pragma once

#include <QLoggingCategory>

// The file-safety kit: a folder that could not be flushed, a stale
// temporary removed. Quiet by default: warnings on, debug off.
Q_DECLARE_LOGGING_CATEGORY(lcFiles)
