#pragma once

#include <QLoggingCategory>

// Failures of the result table that no message box reports.
Q_DECLARE_LOGGING_CATEGORY(lcResultTable)
