#pragma once

#include <QLoggingCategory>

// Failures of the app subsystem that no message box reports.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
