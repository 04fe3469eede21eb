#include "importing/ImportLog.h"

// Warnings on, debug output off unless QT_LOGGING_RULES turns it on.
Q_LOGGING_CATEGORY(lcImport, "xiulan.importing", QtWarningMsg)
