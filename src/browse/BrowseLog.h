#pragma once

#include <QLoggingCategory>

// Failures of the browse subsystem that no message box reports.
Q_DECLARE_LOGGING_CATEGORY(lcBrowse)
