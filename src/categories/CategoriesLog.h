#pragma once

#include <QLoggingCategory>

// Failures of the categories subsystem that no message box reports.
Q_DECLARE_LOGGING_CATEGORY(lcCategories)
