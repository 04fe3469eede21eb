#include "app/StartupController.h"

#include "admin/AdminController.h"
#include "app/AppInfo.h"
#include "app/ClickLabel.h"
#include "app/MainContext.h"
#include "app/MainWindow.h"
#include "browse/BrowsePage.h"
#include "browse/ItemViewController.h"
#include "browse/SearchController.h"
#include "platform/Clock.h"
#include "platform/DialogService.h"
#include "platform/Settings.h"
#include "store/CategoryTable.h"
#include "store/DatabaseCopy.h"
#include "store/DictionaryTable.h"
#include "store/FileOps.h"
#include "store/StorePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>

namespace {

const char* const DictionaryFields[] = {"藏品名称", "自定义编号",    "藏品状态", "国别年代",
                                        "品相等级", "材质",          "尺寸",     "重量",
                                        "估计价值", "详细描述备注等"};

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

StartupController::StartupController(MainContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx)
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
    MainState& s = m_ctx.state;
    s.releaseLookups();
    if (storeWindow)
        storeWindowSettings();
    s.rs.reset();
    s.db.reset();
}

void StartupController::storeWindowSettings()
{
    MainState& s = m_ctx.state;
    Settings& settings = *m_ctx.services.settings;
    // A window never shown has no position of its own to keep.
    if (m_shownOnce) {
        const QPoint pos = m_ctx.window.frmMain->pos();
        s.frmMainX = toTwips(pos.x());
        s.frmMainY = toTwips(pos.y());
        settings.setValue(QStringLiteral("frmMainX"), QString::number(s.frmMainX));
        settings.setValue(QStringLiteral("frmMainY"), QString::number(s.frmMainY));
    }
    settings.setValue(QStringLiteral("OrderBy"), s.orderBy);
    settings.sync();
}

StartupController::LoadResult StartupController::formLoad()
{
    MainState& s = m_ctx.state;
    Services& services = m_ctx.services;
    Settings& settings = *services.settings;
    auto* window = static_cast<MainWindow*>(m_ctx.window.frmMain);

    // 1-3: folders and the database path.
    s.appPath = withoutTrailingSlash(services.appPath);
    s.winDir = withoutTrailingSlash(services.winDir);
    s.dataPath =
        settings.value(QStringLiteral("DataPathName"), s.appPath + QStringLiteral("/Data/db.dat"));

    // 4: the database; a failure leads to the recovery. A file that another
    // running copy of the program works on is left to it.
    if (m_dbLock.acquire(s.dataPath) == DatabaseLock::Result::InUse)
        return databaseInUse();
    QString error;
    s.db = Database::open(s.dataPath, &error);
    if (!s.db)
        return recover(error);

    // From here on a failing step is skipped and start-up goes on.
    // 5
    StorePaths::ensureAttachmentFolders(s.dataPath, services.clock->now().date());
    // 6
    s.editMode = MainState::Settings;
    window->applyFixedLook();
    m_ctx.settings.text17->setText(s.dataPath);
    m_ctx.settings.text18->clear();
    m_ctx.settings.label38->setText(AppInfo::versionText());
    window->showBrowsePage();
    // 7
    const QSize screen = window->availableScreenSize();
    const qint32 defaultX = toTwips((screen.width() - AppInfo::WindowWidth) / 2);
    const qint32 defaultY = toTwips((screen.height() - AppInfo::WindowHeight) / 2);
    // 8
    m_ctx.search->fillFieldAndSortLists(
        settings.value(QStringLiteral("OrderBy"), QStringLiteral("id")));
    // 9
    m_ctx.search->fillCategoryLists();
    // 10
    QList<Category> all;
    CategoryTable::all(*s.db, &all, nullptr);
    s.flName.assign(all);
    // 11
    DictionaryTable::load(*s.db, &s.dwText, nullptr);
    // 12
    QListWidget* list2 = m_ctx.settings.list2;
    list2->clear();
    for (const char* caption : DictionaryFields)
        list2->addItem(QString::fromUtf8(caption));
    // 13
    bool ok = false;
    const qint32 x = settings.value(QStringLiteral("frmMainX")).toInt(&ok);
    s.frmMainX = ok ? x : defaultX;
    const qint32 y = settings.value(QStringLiteral("frmMainY")).toInt(&ok);
    s.frmMainY = ok ? y : defaultY;
    // 14
    window->setWindowTitle(AppInfo::versionText());
    // 15
    m_ctx.itemView->reset0();
    // 16
    window->placeAndShow();
    m_shownOnce = true;
    // 17
    m_ctx.admin->loginAtStart();
    // 18
    m_ctx.search->search();
    return LoadResult::Loaded;
}

StartupController::LoadResult StartupController::recover(const QString& error)
{
    MainState& s = m_ctx.state;
    m_ctx.message(QStringLiteral("连接数据库时出现错误：") + error, dlg::Icon::Critical);
    s.db.reset();

    if (m_ctx.message(QStringLiteral("您要从系统默认的备份数据库恢复数据吗？"), dlg::Icon::Question,
                      dlg::Buttons::YesNo) == dlg::Button::Yes) {
        if (!QFileInfo::exists(StorePaths::defaultBackup(s.dataPath))) {
            m_ctx.message(QStringLiteral("没有找到系统默认的备份数据库！"), dlg::Icon::Critical);
        } else {
            QString copyError;
            if (restoreFromBackup(&copyError))
                return LoadResult::Reload;
            m_ctx.message(QStringLiteral("从系统默认的备份数据库恢复数据时出错：") + copyError,
                          dlg::Icon::Critical);
        }
    }

    if (m_ctx.message(QStringLiteral("您要重新查找数据库吗？"), dlg::Icon::Question,
                      dlg::Buttons::YesNo) != dlg::Button::Yes)
        return LoadResult::Quit;

    dlg::FileDialogRequest request;
    request.title = QStringLiteral("查找藏品数据库");
    request.filter = QStringLiteral("藏品数据库文件 (*.dat)|*.dat");
    request.defaultExt = QStringLiteral("dat");
    const dlg::FileDialogResult chosen = m_ctx.services.dialogs->openFile(request);
    if (!chosen.confirmed || chosen.path.isEmpty())
        return LoadResult::Reload;

    QString openError;
    if (m_dbLock.acquire(chosen.path) == DatabaseLock::Result::InUse)
        return LoadResult::Reload;
    s.db = Database::open(chosen.path, &openError);
    if (!s.db)
        return LoadResult::Reload;
    s.dataPath = chosen.path;
    // Kept for this run even when the file cannot take it; the user is told.
    m_ctx.services.settings->setValue(QStringLiteral("DataPathName"), s.dataPath);
    const bool stored = m_ctx.services.settings->sync();
    StorePaths::ensureAttachmentFolders(s.dataPath, m_ctx.services.clock->now().date());
    m_ctx.message(QStringLiteral("数据库连接成功！"), dlg::Icon::Information);
    if (!stored)
        m_ctx.message(QStringLiteral("无法保存数据库地址：设置文件 %1 无法写入！下次启动时仍需重新"
                                     "查找数据库。")
                          .arg(m_ctx.services.settings->fileName()),
                      dlg::Icon::Exclamation);
    return LoadResult::Reload;
}

StartupController::LoadResult StartupController::databaseInUse()
{
    const QString text =
        QStringLiteral("藏品数据库正在被另一个运行中的程序使用：\n%1\n"
                       "请先关闭那个程序，然后选择“是”再试一次；选择“否”结束程序。")
            .arg(QDir::toNativeSeparators(m_ctx.state.dataPath));
    if (m_ctx.message(text, dlg::Icon::Question, dlg::Buttons::YesNo) == dlg::Button::Yes)
        return LoadResult::Retry;
    return LoadResult::Quit;
}

bool StartupController::restoreFromBackup(QString* error)
{
    const QString dataPath = m_ctx.state.dataPath;
    // The copy is made and checked before the file that failed is touched.
    DatabaseCopy copy(StorePaths::defaultBackup(dataPath), dataPath);
    if (!copy.make(error))
        return false;
    if (QFileInfo::exists(dataPath) &&
        !FileOps::moveAside(dataPath, m_ctx.services.clock->now(), nullptr, error))
        return false;
    return copy.replaceTarget(error);
}

void StartupController::requestClose()
{
    if (m_ctx.message(QStringLiteral("您确定要关闭并结束程序吗？"), dlg::Icon::Question,
                      dlg::Buttons::YesNo, dlg::Button::No) == dlg::Button::Yes)
        m_ctx.window.frmMain->close();
}

void StartupController::minimise()
{
    const QPoint pos = m_ctx.window.frmMain->pos();
    m_ctx.state.frmMainX = toTwips(pos.x());
    m_ctx.state.frmMainY = toTwips(pos.y());
    m_ctx.window.frmMain->showMinimized();
}

void StartupController::unload()
{
    if (m_unloaded || m_ended)
        return;
    m_unloaded = true;
    MainState& s = m_ctx.state;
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
        m_ctx.message(QStringLiteral("系统自动备份数据库时出现错误：") + error,
                      dlg::Icon::Critical);
    m_dbLock.release();
}
