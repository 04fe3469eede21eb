/*
 * Defines the store's logging category, which passes warnings and above by default.
 */
#include "store/model/StoreLog.h"

Q_LOGGING_CATEGORY(lcStore, "xiulan.store", QtWarningMsg)
