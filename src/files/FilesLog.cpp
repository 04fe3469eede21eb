/*
 * Defines the files logging category, with only warnings and above enabled by default.
 */
#include "files/FilesLog.h"

Q_LOGGING_CATEGORY(lcFiles, "xiulan.files", QtWarningMsg)
