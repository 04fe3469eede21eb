#pragma once

#include <QLoggingCategory>

// Failures of the attachments subsystem that no message box reports.
Q_DECLARE_LOGGING_CATEGORY(lcAttachments)
