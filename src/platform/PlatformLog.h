#pragma once

#include <QLoggingCategory>

// Failures of the platform subsystem that no message box reports.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
