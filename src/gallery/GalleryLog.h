#pragma once

#include <QLoggingCategory>

// Failures of the picture gallery that no message box reports.
Q_DECLARE_LOGGING_CATEGORY(lcGallery)
