#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "platform/DesktopShell.h"
#include "platform/QtDialogService.h"
#include "platform/Settings.h"
#include "platform/SystemClock.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A second start ends silently.
    SingleInstance instance;
    if (!instance.isFirst())
        return 0;
    AppLook::apply(app);
    app.setQuitOnLastWindowClosed(true);

    QtDialogService dialogs;
    Settings settings;
    DesktopShell shell;
    SystemClock clock;
    Services services;
    services.dialogs = &dialogs;
    services.settings = &settings;
    services.shell = &shell;
    services.clock = &clock;
    services.appPath = QCoreApplication::applicationDirPath();

    MainWindow window(services);
    if (!window.start())
        return 0;
    return app.exec();
}
