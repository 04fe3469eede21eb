#include "app/StartupController.h"
#include "app/AppLog.h"

#include "admin/AdminController.h"
#include "app/MainWindow.h"
#include "browse/BrowsePage.h"
#include "browse/ItemViewController.h"
#include "browse/SearchController.h"
#include "common/AppInfo.h"
#include "common/ClickLabel.h"
#include "common/MainState.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DialogService.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "store/CategoryTable.h"
#include "store/DatabaseCopy.h"
#include "store/DictionaryTable.h"
#include "store/FieldTable.h"
#include "store/FileOps.h"
#include "store/StorePaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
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

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A program at the root gets the empty folder text, so paths have one "/".
    if (path == QLatin1String("/"))
        path.clear();
    return path;
}

qint32 toTwips(int pixels)
{
    return pixels * AppInfo::TwipsPerPixel;
}

} // namespace

StartupController::StartupController(Services& services, MainState& state, MainWindow* window,
                                     const SettingsUi& settings, const Handlers& handlers,
                                     QObject* parent)
    : QObject(parent), m_services(services), m_state(state), m_window(window), m_settings(settings),
      m_handlers(handlers), m_messages(services.dialogs)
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

void StartupController::releaseAll(bool storeWindow)
{
    MainState& s = m_state;
    s.releaseLookups();
    if (storeWindow)
        storeWindowSettings();
    s.rs.reset();
    s.db.reset();
}

void StartupController::storeWindowSettings()
{
    MainState& s = m_state;
    Settings& settings = *m_services.settings;
    // A window never shown has no position of its own to keep.
    if (m_shownOnce) {
        const QPoint pos = m_window->pos();
        s.frmMainX = toTwips(pos.x());
        s.frmMainY = toTwips(pos.y());
        settings.setValue(QStringLiteral("frmMainX"), QString::number(s.frmMainX));
        settings.setValue(QStringLiteral("frmMainY"), QString::number(s.frmMainY));
    }
    if (m_orderRead)
        settings.setValue(QStringLiteral("OrderBy"), s.orderBy);
    settings.sync();
}

StartupController::LoadResult StartupController::formLoad()
{
    MainState& s = m_state;
    const Services& services = m_services;
    Settings& settings = *services.settings;
    MainWindow* window = m_window;

    // 1-3: folders and the database path.
    s.appPath = withoutTrailingSlash(services.appPath);
    s.winDir = withoutTrailingSlash(services.winDir);
    const QString dataHome =
        services.dataHome.isEmpty() ? s.appPath : withoutTrailingSlash(services.dataHome);
    const QString defaultPath = dataHome + QStringLiteral("/Data/db.dat");
    s.dataPath = services.dataPathOverride.isEmpty()
                     ? settings.value(QStringLiteral("DataPathName"), defaultPath)
                     : services.dataPathOverride;
    // A data folder of the user's own starts from the empty collection.
    if (s.dataPath == defaultPath && !services.emptyCollection.isEmpty())
        AppPaths::provideCollection(services.emptyCollection, defaultPath);

    // 4: the database; a failure leads to the recovery. A file that another
    // running copy of the program works on is left to it.
    if (m_dbLock.acquire(s.dataPath) == DatabaseLock::Result::InUse)
        return databaseInUse();
    StoreError openError;
    {
        UpgradeSign sign;
        s.db = Database::open(s.dataPath, &openError, sign.progress());
    }
    // A healthy file held by another program is in use, not damaged: only a
    // file that cannot serve as a collection is offered the restore.
    if (!s.db && openError.isLocked())
        return databaseInUse(openError.description());
    // A newer version's collection, or something that is no file at all, is
    // not damaged: it is left as it is and no restore is offered.
    if (!s.db)
        return recover(openError.description(),
                       !openError.isNewerVersion() && !openError.isNotRegularFile());

    // From here on a failing step is skipped and start-up goes on.
    // 5
    StorePaths::ensureAttachmentFolders(s.dataPath, services.clock->now().date());
    // 6
    s.editMode = MainState::Settings;
    window->applyFixedLook();
    m_settings.text17->setText(s.dataPath);
    m_settings.text18->clear();
    m_settings.label38->setText(AppInfo::versionText());
    window->showBrowsePage();
    // 7
    const QSize screen = window->availableScreenSize();
    const qint32 defaultX = toTwips((screen.width() - AppInfo::WindowWidth) / 2);
    const qint32 defaultY = toTwips((screen.height() - AppInfo::WindowHeight) / 2);
    // 8
    m_handlers.search->fillFieldAndSortLists(
        settings.value(QStringLiteral("OrderBy"), QStringLiteral("id")));
    m_orderRead = true;
    // 9
    m_handlers.search->fillCategoryLists();
    // 10
    QList<Category> all;
    StoreError readError;
    if (!CategoryTable::all(*s.db, &all, &readError))
        qCWarning(lcApp) << "category names not read:" << readError.description();
    s.flName.assign(all);
    // 11
    if (!DictionaryTable::load(*s.db, &s.dwText, &readError))
        qCWarning(lcApp) << "dictionary not read:" << readError.description();
    // 12
    QListWidget* list2 = m_settings.list2;
    list2->clear();
    list2->addItems(FieldTable::dictionaryFieldNames());
    // 13
    bool ok = false;
    const qint32 x = settings.value(QStringLiteral("frmMainX")).toInt(&ok);
    s.frmMainX = ok ? x : defaultX;
    const qint32 y = settings.value(QStringLiteral("frmMainY")).toInt(&ok);
    s.frmMainY = ok ? y : defaultY;
    // 14
    window->setWindowTitle(AppInfo::versionText());
    // 15
    m_handlers.itemView->reset0();
    // 16
    window->placeAndShow();
    m_shownOnce = true;
    // 17
    m_handlers.admin->loginAtStart();
    // 18
    m_handlers.search->search();
    return LoadResult::Loaded;
}

StartupController::LoadResult StartupController::recover(const QString& error, bool offerRestore)
{
    MainState& s = m_state;
    m_messages.show(QStringLiteral("连接数据库时出现错误：") + error, dlg::Icon::Critical);
    s.db.reset();

    if (offerRestore &&
        m_messages.show(QStringLiteral("您要从系统默认的备份数据库恢复数据吗？"),
                        dlg::Icon::Question, dlg::Buttons::YesNo) == dlg::Button::Yes) {
        if (!QFileInfo::exists(StorePaths::defaultBackup(s.dataPath))) {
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

    QString openError;
    if (m_dbLock.acquire(chosen.path) == DatabaseLock::Result::InUse)
        return LoadResult::Reload;
    {
        UpgradeSign sign;
        s.db = Database::open(chosen.path, &openError, sign.progress());
    }
    if (!s.db)
        return LoadResult::Reload;
    s.dataPath = chosen.path;
    // A collection named on the command line is not stored, nor the one chosen for it.
    // Kept for this run even when the file cannot take it; the user is told.
    bool stored = true;
    if (m_services.dataPathOverride.isEmpty()) {
        m_services.settings->setValue(QStringLiteral("DataPathName"), s.dataPath);
        stored = m_services.settings->sync();
    } else {
        m_services.dataPathOverride = s.dataPath;
    }
    StorePaths::ensureAttachmentFolders(s.dataPath, m_services.clock->now().date());
    m_messages.show(QStringLiteral("数据库连接成功！"), dlg::Icon::Information);
    if (!stored)
        m_messages.show(
            QStringLiteral("无法保存数据库地址：设置文件 %1 无法写入！下次启动时仍需重新"
                           "查找数据库。")
                .arg(m_services.settings->fileName()),
            dlg::Icon::Exclamation);
    return LoadResult::Reload;
}

StartupController::LoadResult StartupController::databaseInUse(const QString& reason)
{
    QString text = QStringLiteral("藏品数据库正在被另一个运行中的程序使用：\n%1\n")
                       .arg(QDir::toNativeSeparators(m_state.dataPath));
    if (!reason.isEmpty())
        text += reason + QLatin1Char('\n');
    text += QStringLiteral("请先关闭那个程序，然后选择“是”再试一次；选择“否”结束程序。");
    if (m_messages.show(text, dlg::Icon::Question, dlg::Buttons::YesNo) == dlg::Button::Yes)
        return LoadResult::Retry;
    return LoadResult::Quit;
}

bool StartupController::restoreFromBackup(QString* error)
{
    const QString dataPath = m_state.dataPath;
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
    m_state.frmMainX = toTwips(pos.x());
    m_state.frmMainY = toTwips(pos.y());
    m_window->showMinimized();
}

void StartupController::unload()
{
    if (m_unloaded || m_ended)
        return;
    m_unloaded = true;
    MainState& s = m_state;
    // Form_QueryUnload
    s.releaseLookups();
    // Form_Unload
    storeWindowSettings();
    s.rs.reset();
    s.db.reset();

    // The default backup is replaced only by a checked copy, so a damaged or
    // half-copied database never replaces a good backup.
    QString error;
    if (!DatabaseCopy::copy(s.dataPath, StorePaths::defaultBackup(s.dataPath), &error))
        m_messages.show(QStringLiteral("系统自动备份数据库时出现错误：") + error,
                        dlg::Icon::Critical);
    m_dbLock.release();
}
