#include "app/StartupController.h"
#include "app/AppLog.h"

#include "app/MainWindow.h"
#include "attachments/StagingSweep.h"
#include "common/AppInfo.h"
#include "common/BusyBox.h"
#include "common/EditMode.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DialogService.h"
#include "platform/SecretStore.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "store/attachments/FileOps.h"
#include "store/attachments/StorePaths.h"
#include "store/collection/Collection.h"
#include "store/copies/DatabaseCopy.h"
#include "store/server/ServerAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Opening a collection of an older version can take long (a large one gets
// its search index made): the wait cursor shows it, and the screen is kept
// drawn meanwhile.
class UpgradeSign {
public:
    UpgradeSign() = default;
    ~UpgradeSign()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    UpgradeSign(const UpgradeSign&) = delete;
    UpgradeSign& operator=(const UpgradeSign&) = delete;

    Database::Progress progress()
    {
        return [this](qint64 done, qint64 total) {
            if (!m_shown) {
                m_shown = true;
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                m_sinceDrawn.start();
            }
            if (m_sinceDrawn.elapsed() >= 100) {
                qCInfo(lcApp) << "upgrading the collection:" << done << "of" << total;
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                m_sinceDrawn.restart();
            }
        };
    }

private:
    bool m_shown = false;
    QElapsedTimer m_sinceDrawn;
};

qint32 toTwips(int pixels)
{
    return pixels * AppInfo::TwipsPerPixel;
}

} // namespace

StartupController::StartupController(Services& services, Collection& collection, EditMode& mode,
                                     MainWindow* window, const Steps& steps, QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_mode(mode),
      m_window(window), m_steps(steps), m_messages(services.dialogs)
{
}

bool StartupController::start()
{
    m_ended = false;
    runLoop();
    return !m_ended;
}

void StartupController::runLoop()
{
    while (true) {
        const LoadResult result = formLoad();
        if (result == LoadResult::Loaded)
            return;
        if (result == LoadResult::Quit) {
            m_ended = true;
            releaseAll(false);
            m_dbLock.release();
            Q_EMIT programEnded();
            return;
        }
        // FormReLoad: release everything and load again. A retry before the
        // window was loaded has no window settings to keep.
        releaseAll(result == LoadResult::Reload);
    }
}

void StartupController::formReLoad()
{
    releaseAll(true);
    runLoop();
}

void StartupController::refresh()
{
    if (!m_collection.isOpen()) {
        formReLoad();
        return;
    }
    // The order chosen now is what a reload would have stored and read back.
    const QString orderBy = m_steps.orderBy();
    m_mode.set(EditMode::Settings);
    m_window->applyFixedLook();
    m_steps.clearDictionaryWords();
    m_window->showBrowsePage();
    m_steps.fillSearchLists(orderBy);
    m_steps.resetView();
    m_steps.loginAtStart();
    m_steps.search();
}

void StartupController::releaseAll(bool storeWindow)
{
    if (storeWindow)
        storeWindowSettings();
    m_collection.close();
}

void StartupController::storeWindowSettings()
{
    Settings& settings = *m_services.settings;
    // A window never shown has no position of its own to keep.
    if (m_shownOnce) {
        const QPoint pos = m_window->pos();
        const QPoint twips(toTwips(pos.x()), toTwips(pos.y()));
        m_window->setStoredPosition(twips);
        settings.setValue(QStringLiteral("frmMainX"), QString::number(twips.x()));
        settings.setValue(QStringLiteral("frmMainY"), QString::number(twips.y()));
    }
    if (m_orderRead)
        settings.setValue(QStringLiteral("OrderBy"), m_steps.orderBy());
    settings.sync();
}

StartupController::LoadResult StartupController::formLoad()
{
    const Services& services = m_services;
    Settings& settings = *services.settings;
    MainWindow* window = m_window;

    // 1-3: folders and the database path.
    const QString appPath = AppPaths::withoutTrailingSlash(services.appPath);
    const QString dataHome =
        services.dataHome.isEmpty() ? appPath : AppPaths::withoutTrailingSlash(services.dataHome);
    const QString defaultPath = dataHome + QStringLiteral("/Data/db.dat");
    const QString dataPath = services.dataPathOverride.isEmpty()
                                 ? settings.value(QStringLiteral("DataPathName"), defaultPath)
                                 : services.dataPathOverride;
    m_collection.setPath(dataPath);
    // The file the attachment folder hangs on: on a server, its working copy.
    QString filePath = dataPath;
    if (ServerAddress::isServerAddress(dataPath)) {
        const LoadResult result = openServer(dataPath, defaultPath);
        if (result != LoadResult::Loaded)
            return result;
        filePath = m_collection.path();
    } else {
        // A data folder of the user's own starts from the empty collection.
        if (dataPath == defaultPath && !services.emptyCollection.isEmpty())
            AppPaths::provideCollection(services.emptyCollection, defaultPath);

        // 4: the database; a failure leads to the recovery. A file that another
        // running copy of the program works on is left to it.
        if (m_dbLock.acquire(dataPath) == DatabaseLock::Result::InUse)
            return databaseInUse();
        StoreError openError;
        bool opened = false;
        {
            UpgradeSign sign;
            opened = m_collection.open(dataPath, &openError, sign.progress());
        }
        // A healthy file held by another program is in use, not damaged: only a
        // file that cannot serve as a collection is offered the restore.
        if (!opened && openError.isLocked())
            return databaseInUse(openError.description());
        // A newer version's collection, or something that is no file at all, is
        // not damaged: it is left as it is and no restore is offered.
        if (!opened)
            return recover(openError.description(),
                           !openError.isNewerVersion() && !openError.isNotRegularFile());
    }

    // From here on a failing step is skipped and start-up goes on.
    // 5
    StorePaths::ensureAttachmentFolders(filePath, services.clock->now().date());
    StagingSweep::atStart(*m_collection.database(), filePath, m_messages);
    // 6
    m_mode.set(EditMode::Settings);
    window->applyFixedLook();
    // With 12: the path, the version, the field list of the dictionary.
    m_steps.settingsPageLoaded(dataPath);
    window->showBrowsePage();
    // 7
    const QSize screen = window->availableScreenSize();
    const qint32 defaultX = toTwips((screen.width() - AppInfo::WindowWidth) / 2);
    const qint32 defaultY = toTwips((screen.height() - AppInfo::WindowHeight) / 2);
    // 8, 9
    m_steps.fillSearchLists(settings.value(QStringLiteral("OrderBy"), QStringLiteral("id")));
    m_orderRead = true;
    // 10, 11: the collection read its category names and dictionary when it opened.
    // 13
    bool ok = false;
    const qint32 x = settings.value(QStringLiteral("frmMainX")).toInt(&ok);
    const qint32 storedX = ok ? x : defaultX;
    const qint32 y = settings.value(QStringLiteral("frmMainY")).toInt(&ok);
    window->setStoredPosition(QPoint(storedX, ok ? y : defaultY));
    // 14
    window->setWindowTitle(m_collection.isShared()
                               ? AppInfo::versionText() + QStringLiteral(" · ") +
                                     m_collection.displayName()
                               : AppInfo::versionText());
    // 15
    m_steps.resetView();
    // 16
    window->placeAndShow();
    m_shownOnce = true;
    // 17
    m_steps.loginAtStart();
    // 18
    m_steps.search();
    return LoadResult::Loaded;
}

StartupController::LoadResult StartupController::recover(const QString& error, bool offerRestore)
{
    m_messages.show(QStringLiteral("连接数据库时出现错误：") + error, dlg::Icon::Critical);
    const QString dataPath = m_collection.path();

    if (offerRestore &&
        m_messages.show(QStringLiteral("您要从系统默认的备份数据库恢复数据吗？"),
                        dlg::Icon::Question, dlg::Buttons::YesNo) == dlg::Button::Yes) {
        if (!QFileInfo::exists(StorePaths::defaultBackup(dataPath))) {
            m_messages.show(QStringLiteral("没有找到系统默认的备份数据库！"), dlg::Icon::Critical);
        } else {
            QString copyError;
            if (restoreFromBackup(&copyError))
                return LoadResult::Reload;
            m_messages.show(QStringLiteral("从系统默认的备份数据库恢复数据时出错：") + copyError,
                            dlg::Icon::Critical);
        }
    }

    if (m_messages.show(QStringLiteral("您要重新查找数据库吗？"), dlg::Icon::Question,
                        dlg::Buttons::YesNo) != dlg::Button::Yes)
        return LoadResult::Quit;

    dlg::FileDialogRequest request;
    request.title = QStringLiteral("查找藏品数据库");
    request.filter = QStringLiteral("藏品数据库文件 (*.dat)|*.dat");
    request.defaultExt = QStringLiteral("dat");
    const dlg::FileDialogResult chosen = m_services.dialogs->openFile(request);
    if (!chosen.confirmed || chosen.path.isEmpty())
        return LoadResult::Reload;

    StoreError openError;
    if (m_dbLock.acquire(chosen.path) == DatabaseLock::Result::InUse)
        return LoadResult::Reload;
    bool opened = false;
    {
        UpgradeSign sign;
        opened = m_collection.open(chosen.path, &openError, sign.progress());
    }
    if (!opened)
        return LoadResult::Reload;
    const QString chosenPath = m_collection.path();
    // A collection named on the command line is not stored, nor the one chosen for it.
    // Kept for this run even when the file cannot take it; the user is told.
    bool stored = true;
    if (m_services.dataPathOverride.isEmpty()) {
        m_services.settings->setValue(QStringLiteral("DataPathName"), chosenPath);
        stored = m_services.settings->sync();
    } else {
        m_services.dataPathOverride = chosenPath;
    }
    StorePaths::ensureAttachmentFolders(chosenPath, m_services.clock->now().date());
    m_messages.show(QStringLiteral("数据库连接成功！"), dlg::Icon::Information);
    if (!stored)
        m_messages.show(
            QStringLiteral("无法保存数据库地址：设置文件 %1 无法写入！下次启动时仍需重新"
                           "查找数据库。")
                .arg(m_services.settings->fileName()),
            dlg::Icon::Exclamation);
    return LoadResult::Reload;
}

void StartupController::openShared(const QString& address, const QString& password)
{
    m_services.settings->setValue(QStringLiteral("DataPathName"), address);
    m_services.dataPathOverride.clear();
    m_serverPassword = password;
    formReLoad();
}

StartupController::LoadResult StartupController::openServer(const QString& text,
                                                            const QString& defaultPath)
{
    ServerAddress address;
    StoreError error;
    if (!ServerAddress::parse(text, &address, &error))
        return serverFailed(error.description(), defaultPath);
    const QString folder = m_services.serverCopyFolder.isEmpty() ? AppPaths::serverCopyFolder()
                                                                 : m_services.serverCopyFolder;
    const QString copyPath = AppPaths::serverCopyPath(folder, address.text());
    // Two programs never work on one working copy.
    if (m_dbLock.acquire(copyPath) == DatabaseLock::Result::InUse)
        return databaseInUse();
    QString password = m_serverPassword;
    if (password.isEmpty() && SecretStore::available())
        SecretStore::lookup(address.display(), &password);
    const QString empty = m_services.emptyCollection.isEmpty()
                              ? m_services.appPath + QStringLiteral("/Data/empty.dat")
                              : m_services.emptyCollection;
    for (;;) {
        bool opened = false;
        {
            // Making the working copy of a large collection takes a while:
            // past half a second it is shown, with a stop.
            const int showAfter = m_services.serverCopyBoxAfterMs;
            BusyBox box(m_window,
                        {QStringLiteral("ServerCopyBox"), QStringLiteral("打开服务器上的藏品"),
                         QStringLiteral("正在把服务器上的藏品复制到本机……"), QStringLiteral("停止"),
                         QStringLiteral("复制进度")});
            QElapsedTimer since;
            since.start();
            opened = m_collection.openServer(
                address, password, copyPath, empty,
                [&box, &since, showAfter](qint64 done, qint64 total) {
                    if (!box.isShown() && since.elapsed() >= showAfter) {
                        box.keepInputOut();
                        box.show(1000);
                    }
                    if (box.isShown()) {
                        box.setValue(total > 0 ? int(done * 1000 / total) : 0);
                        QCoreApplication::processEvents();
                    }
                    return !box.stopRequested();
                },
                &error);
        }
        if (opened) {
            m_serverPassword = password;
            return LoadResult::Loaded;
        }
        if (error.kind() != StoreError::Kind::LoginFailed)
            break;
        // Asked each time: the password is kept in memory for this run only.
        password = m_services.dialogs->input(
            QStringLiteral("请输入用户“%1”在服务器上的密码：").arg(address.user()),
            QStringLiteral("连接服务器 %1").arg(address.display()), QString(), true);
        if (password.isEmpty())
            break;
    }
    m_dbLock.release();
    return serverFailed(error.description(), defaultPath);
}

StartupController::LoadResult StartupController::serverFailed(const QString& error,
                                                              const QString& defaultPath)
{
    const dlg::Button answer = m_messages.show(
        QStringLiteral("打开服务器上的藏品时出现错误：%1\n\n"
                       "选择“是”再试一次；选择“否”这次打开本机的默认藏品；选择“取消”结束程序。")
            .arg(error),
        dlg::Icon::Critical, dlg::Buttons::YesNoCancel, dlg::Button::Yes);
    if (answer == dlg::Button::Yes)
        return LoadResult::Retry;
    if (answer == dlg::Button::No) {
        m_services.dataPathOverride = defaultPath;
        return LoadResult::Reload;
    }
    return LoadResult::Quit;
}

StartupController::LoadResult StartupController::databaseInUse(const QString& reason)
{
    QString text = QStringLiteral("藏品数据库正在被另一个运行中的程序使用：\n%1\n")
                       .arg(QDir::toNativeSeparators(m_collection.path()));
    if (!reason.isEmpty())
        text += reason + QLatin1Char('\n');
    text += QStringLiteral("请先关闭那个程序，然后选择“是”再试一次；选择“否”结束程序。");
    if (m_messages.show(text, dlg::Icon::Question, dlg::Buttons::YesNo) == dlg::Button::Yes)
        return LoadResult::Retry;
    return LoadResult::Quit;
}

bool StartupController::restoreFromBackup(QString* error)
{
    const QString dataPath = m_collection.path();
    // The copy is made and checked before the file that failed is touched.
    DatabaseCopy copy(StorePaths::defaultBackup(dataPath), dataPath);
    if (!copy.make(error))
        return false;
    if ((QFileInfo::exists(dataPath) || FileOps::hasCompanions(dataPath)) &&
        !FileOps::moveAside(dataPath, m_services.clock->now(), nullptr, error))
        return false;
    return copy.replaceTarget(error);
}

void StartupController::requestClose()
{
    if (m_messages.show(QStringLiteral("您确定要关闭并结束程序吗？"), dlg::Icon::Question,
                        dlg::Buttons::YesNo, dlg::Button::No) == dlg::Button::Yes)
        m_window->close();
}

void StartupController::minimise()
{
    const QPoint pos = m_window->pos();
    m_window->setStoredPosition(QPoint(toTwips(pos.x()), toTwips(pos.y())));
    m_window->showMinimized();
}

void StartupController::unload()
{
    if (m_unloaded || m_ended)
        return;
    m_unloaded = true;
    storeWindowSettings();
    const QString dataPath = m_collection.path();
    m_collection.close();

    // The default backup is replaced only by a checked copy, so a damaged or
    // half-copied database never replaces a good backup.
    QString error;
    if (!DatabaseCopy::copy(dataPath, StorePaths::defaultBackup(dataPath), &error))
        m_messages.show(QStringLiteral("系统自动备份数据库时出现错误：") + error,
                        dlg::Icon::Critical);
    m_dbLock.release();
}
