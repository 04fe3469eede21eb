#pragma once

#include <QLoggingCategory>

// Failures of the exports and the health check that no message box reports.
Q_DECLARE_LOGGING_CATEGORY(lcExchange)
