/*
 * Opens an address or file through Qt's desktop services and reports whether that succeeded.
 */
#include "platform/DesktopShell.h"

#include <QDesktopServices>

bool DesktopShell::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
