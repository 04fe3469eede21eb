#pragma once

#include <QLoggingCategory>

// Store failures a user does not see (a rollback that failed, an upgrade step).
// Quiet by default: warnings on, debug off.
Q_DECLARE_LOGGING_CATEGORY(lcStore)
