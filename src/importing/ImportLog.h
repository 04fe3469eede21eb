#pragma once

#include <QLoggingCategory>

// What the import does that no window reports.
Q_DECLARE_LOGGING_CATEGORY(lcImport)
