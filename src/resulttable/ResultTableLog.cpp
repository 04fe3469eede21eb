#include "resulttable/ResultTableLog.h"

// Warnings on, debug output off unless QT_LOGGING_RULES turns it on.
Q_LOGGING_CATEGORY(lcResultTable, "xiulan.resulttable", QtWarningMsg)
