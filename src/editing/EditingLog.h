#pragma once

#include <QLoggingCategory>

// Failures of the editing subsystem that no message box reports.
Q_DECLARE_LOGGING_CATEGORY(lcEditing)
