#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "platform/Clock.h"
#include "platform/DesktopShell.h"
#include "platform/QtDialogService.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Settings settings;
    // A second start ends silently. The lock sits beside the settings file,
    // which every login of the user shares.
    SingleInstance instance(QFileInfo(settings.fileName()).absolutePath());
    if (!instance.isFirst())
        return 0;
    AppLook::apply(app);
    app.setQuitOnLastWindowClosed(true);

    QtDialogService dialogs;
    DesktopShell shell;
    Clock clock;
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
