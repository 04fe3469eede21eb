#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "exchange/ExchangeCommands.h"
#include "platform/DesktopShell.h"
#include "platform/QtDialogService.h"
#include "platform/Settings.h"
#include "platform/SystemClock.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char** argv)
{
    // The export and check tools run without a window, before any application
    // object exists: CSV and the check need no display.
    {
        QCommandLineParser parser;
        parser.addOption(QCommandLineOption(QStringLiteral("db"),
                                            QStringLiteral("使用藏品数据库 <路径>。"),
                                            QStringLiteral("路径")));
        ExchangeCommands::addOptions(parser);
        const QStringList args = ExchangeCommands::arguments(argc, argv);
        parser.parse(args);
        if (ExchangeCommands::requested(parser, args))
            return ExchangeCommands::run(parser, argc, argv);
    }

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
