#pragma once

#include <QLoggingCategory>

// Failures of the shared pieces that no message box reports.
Q_DECLARE_LOGGING_CATEGORY(lcCommon)
