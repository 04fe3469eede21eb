#include "app/AppLook.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "exchange/ExchangeCommands.h"
#include "files/PrivateFiles.h"
#include "importing/ImportCommand.h"
#include "platform/AppPaths.h"
#include "platform/DesktopShell.h"
#include "platform/QtDialogService.h"
#include "platform/Settings.h"
#include "platform/SystemClock.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>

namespace {

int answer(const CommandLine& command)
{
    std::fputs(command.text().toLocal8Bit().constData(),
               command.action() == CommandLine::Action::Error ? stderr : stdout);
    return command.exitCode();
}

} // namespace

int main(int argc, char** argv)
{
    // --help and --version answer before a display is needed.
    const bool chinese = CommandLine::systemIsChinese();
    const QStringList arguments = CommandLine::fromArgv(argc, argv);
    const CommandLine early = CommandLine::parse(arguments, chinese, /*ignoreUnknown=*/true);
    if (early.action() == CommandLine::Action::Help ||
        early.action() == CommandLine::Action::Version)
        return answer(early);
    // A mistake is told before any window system is touched, so it reads the
    // same without a display.
    const CommandLine command =
        CommandLine::parse(CommandLine::withoutQtOptions(arguments), chinese);
    if (command.action() != CommandLine::Action::Run)
        return answer(command);
    // The export and check tools open no window; CSV and the check need no display.
    if (ExchangeCommands::requested(arguments))
        return ExchangeCommands::run(arguments, argc, argv);
    if (ImportCommand::requested(arguments))
        return ImportCommand::run(arguments, argc, argv);
    QApplication app(argc, argv);
    // The window belongs to the menu entry; the icon shows in the task bar.
    QGuiApplication::setDesktopFileName(QStringLiteral(XIULAN_APP_ID));

    Settings settings;
    // A second start ends silently. The lock sits beside the settings file,
    // which every login of the user shares.
    SingleInstance instance(QFileInfo(settings.fileName()).absolutePath());
    if (!instance.isFirst()) {
        instance.requestRaise();
        return 0;
    }
    AppLook::apply(app);
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/program.svg")));
    app.setQuitOnLastWindowClosed(true);

    QtDialogService dialogs;
    DesktopShell shell;
    SystemClock clock;
    const AppPaths paths = AppPaths::locate(QCoreApplication::applicationDirPath());
    // Left readable by an older start: the user's data folder and the
    // collection in it become the user's alone.
    if (paths.installed) {
        PrivateFiles::tighten(paths.dataHome);
        PrivateFiles::tighten(paths.dataHome + QStringLiteral("/Data"));
    }
    PrivateFiles::tightenCollection(paths.defaultDataPath());
    Services services;
    services.dialogs = &dialogs;
    services.settings = &settings;
    services.shell = &shell;
    services.clock = &clock;
    services.appPath = paths.programFolder;
    services.dataHome = paths.dataHome;
    services.emptyCollection = paths.emptyCollection();
    services.helpPath = paths.helpFile();
    services.dataPathOverride = command.dataPath();

    MainWindow window(services);
    instance.onRaiseRequested([&window] {
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });
    if (!window.start())
        return 0;
    return app.exec();
}
