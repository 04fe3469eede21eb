#pragma once

#include <QLoggingCategory>

// Failures of the admin subsystem that no message box reports.
Q_DECLARE_LOGGING_CATEGORY(lcAdmin)
