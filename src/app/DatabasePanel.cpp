/*
 * Lets the user switch the settings page to another collection file, or copy the open collection
 * and its attachment folder to a new file. A new file is opened and checked while the current
 * collection stays open, and it is adopted only after it passes the check. A backup closes the
 * collection and copies from a separate connection with a progress bar. It then reopens the
 * collection, and if that fails, the connectionLost path asks the window to leave the settings
 * page.
 */
#include "app/DatabasePanel.h"

#include "app/AppLog.h"
#include "common/BusyGuard.h"
#include "platform/Clock.h"
#include "platform/DialogService.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "store/attachments/StorePaths.h"
#include "store/collection/Collection.h"
#include "store/copies/BackupCopy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <memory>

#include <sys/stat.h>

namespace {

const QString DatabaseFilter = QStringLiteral("藏品数据库文件 (*.dat)|*.dat");
const QString UpgradeQuestion =
    QStringLiteral("这个藏品数据库是旧版本的程序建立的，要先升级到当前版本才能使用；"
                   "升级以后，旧版本的程序将不能再打开它。\n\n您要升级并使用这个数据库吗？");

// Repaints while a copy runs at most this often.
constexpr int RepaintEveryMs = 100;

// lstat does not follow symbolic links, so a link whose target is gone still counts as taken;
// QFileInfo::exists would follow it and report false.
bool existsOrLink(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// canonicalFilePath is empty for a file that does not exist, so two missing paths never compare
// equal here.
bool sameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Binary units with a precision that grows with the unit: 512000 bytes gives "500 KB", 1572864
// gives "1.5 MB", and three GiB gives "3.00 GB".
QString sizeText(qint64 bytes)
{
    constexpr double Kb = 1024.0;
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / Kb, 0, 'f', 0);
    if (bytes < qint64(1024) * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (Kb * Kb), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / (Kb * Kb * Kb), 0, 'f', 2);
}

// The busy pointer for a step the user waits for.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

DatabasePanel::DatabasePanel(Services& services, Collection& collection, const SettingsUi& page,
                             QWidget* window, QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_page(page),
      m_window(window), m_messages(services.dialogs)
{
    // The panel is created together with the settings page, so these buttons already exist when
    // they are connected.
    connect(m_page.changeDatabaseButton, &QAbstractButton::clicked, this,
            &DatabasePanel::changeDatabase);
    connect(m_page.backupButton, &QAbstractButton::clicked, this, &DatabasePanel::backup);
}

QString DatabasePanel::backupProposal(const QDateTime& when)
{
    // Fourteen digits: year, month, day, hour, minute and second, with no separators.
    return when.toString(QStringLiteral("yyyyMMddHHmmss"));
}

void DatabasePanel::changeDatabase()
{
    dlg::FileDialogRequest request;
    request.filter = DatabaseFilter;
    request.filterIndex = 1;
    request.title = QStringLiteral("查找新的藏品数据库");
    request.defaultExt = QStringLiteral("dat");
    request.fileMustExist = true;
    request.multiSelect = false;
    request.readOnlyChecked = false;
    request.hideReadOnly = true;
    const dlg::FileDialogResult chosen = m_services.dialogs->openFile(request);
    // A cancelled dialog and an empty path both leave everything unchanged.
    if (!chosen.confirmed || chosen.path.isEmpty())
        return;
    const QString path = chosen.path;
    const QString current = m_collection.path();
    // Choosing the open file again, whether by the same text or through another path to it, is a
    // no-op, so the collection is never opened twice.
    if (!QFileInfo::exists(path) || path == current || sameFile(path, current))
        return;

    // The new file is opened and checked while the open one stays open, so a
    // file that is refused changes nothing of the open collection. Nothing is
    // written to it before it passed the check, and an older collection is
    // brought up to this version only when the user agrees.
    bool declined = false;
    // Database::open calls this before anything is written. Returning false refuses the file, and
    // declined separates the user's "No" from a failed check so that no error is shown for it.
    auto checkFirst = [this, &declined](Database& db, int version, StoreError* error) {
        if (!db.quickCheck(error))
            return false;
        if (version >= Database::currentVersion())
            return true;
        // The WaitCursor outside holds the override cursor, so it is popped while the question is
        // on screen and pushed again afterwards, which keeps the stack balanced for the WaitCursor
        // destructor.
        QApplication::restoreOverrideCursor();
        declined = m_messages.show(UpgradeQuestion, dlg::Icon::Question, dlg::Buttons::YesNo,
                                   dlg::Button::No) != dlg::Button::Yes;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return !declined;
    };
    StoreError openError;
    std::unique_ptr<Database> db;
    {
        WaitCursor wait;
        db = Database::open(path, &openError, {}, checkFirst);
    }
    if (declined)
        return;
    const QString error = openError.description();
    // When the open fails and the current collection is still open, the user keeps working on it.
    // Only when it is no longer open is a reopen tried; if that also fails, the settings page is
    // left.
    if (!db) {
        m_messages.show(QStringLiteral("连接新数据库时出现错误：") + error, dlg::Icon::Critical);
        if (m_collection.isOpen())
            return;
        StoreError reopenError;
        if (!m_collection.reopen(&reopenError)) {
            m_messages.show(QStringLiteral("重新连接原数据库时出现错误：") +
                                reopenError.description(),
                            dlg::Icon::Critical);
            Q_EMIT leaveSettingsRequested();
        }
        return;
    }

    // From here on the new file is the collection; the path edit, the stored setting and the
    // listeners of databaseChanged all follow it.
    m_collection.adopt(std::move(db));
    m_page.databasePathEdit->setText(path);
    // A dataPathOverride that is not empty means the run was started with a path from the command
    // line.
    if (m_services.dataPathOverride.isEmpty()) {
        Settings& settings = *m_services.settings;
        settings.setValue(QStringLiteral("DataPathName"), path);
        if (!settings.sync())
            qCWarning(lcApp) << "database path not stored:" << settings.fileName();
    } else {
        // Started on a collection named on the command line: the choice holds
        // for this run (the next load opens it) and is not stored, as that one
        // was not.
        m_services.dataPathOverride = path;
    }
    Q_EMIT databaseChanged();
    // Creates the attachment folders the new collection needs, using today's date from the clock
    // service.
    StorePaths::ensureAttachmentFolders(path, m_services.clock->now().date());
    m_messages.show(QStringLiteral("更改数据库地址成功！"), dlg::Icon::Information);
}

void DatabasePanel::backup()
{
    // The working copy is no backup of its own; the server's collection is
    // saved by the server or brought down whole.
    if (!m_collection.keepsOwnBackups()) {
        m_messages.show(
            QStringLiteral("服务器上的藏品由服务器备份。要在本机另存一份，请在“连接服务器…”"
                           "窗口中选择“下载为文件…”。"),
            dlg::Icon::Information);
        return;
    }
    if (m_messages.show(
            QStringLiteral("如果数据库及其附件的容量较大，此操作可能需要较长时间，您确定继续吗？"),
            dlg::Icon::Exclamation, dlg::Buttons::YesNo, dlg::Button::No) != dlg::Button::Yes)
        return;
    // The collection stays closed for the whole dialog loop and the copy, and every path out of
    // the loop except Ended reopens it below.
    m_collection.close();

    // The loop offers the save dialog again after a refused target and ends on cancel or after one
    // copy attempt.
    while (true) {
        dlg::FileDialogRequest request;
        request.initialFile = backupProposal(m_services.clock->now());
        request.filter = DatabaseFilter;
        request.filterIndex = 1;
        request.title = QStringLiteral("备份数据库");
        request.defaultExt = QStringLiteral("dat");
        request.overwritePrompt = true;
        request.hideReadOnly = true;
        const dlg::FileDialogResult chosen = m_services.dialogs->saveFile(request);
        if (!chosen.confirmed || chosen.path.isEmpty())
            break;
        // Also after the dialog's own question whether to replace it.
        if (existsOrLink(chosen.path)) {
            m_messages.show(QStringLiteral("备份的数据库不允许覆盖其它的数据库或文件！"),
                            dlg::Icon::Critical);
            continue;
        }
        // Ended means the source could not be opened and connectionLost has already handled it, so
        // no reopen is tried.
        if (copyTo(chosen.path) == Outcome::Ended)
            return;
        break;
    }

    StoreError error;
    if (!m_collection.reopen(&error))
        connectionLost(error.description());
}

// Copies from a private connection opened on the collection's path. Reopen is returned for every
// result except a failed open, and each result has already been reported to the user when this
// returns.
DatabasePanel::Outcome DatabasePanel::copyTo(const QString& target)
{
    const QString dataPath = m_collection.path();
    BusyGuard busy(m_window);
    setBusy(true);

    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    // Each step is sent on through backupProgressed. Repaints and event processing are limited to
    // one every RepaintEveryMs, apart from the first and the last step, so the bar always shows
    // the start and the end. User input is excluded so that the window cannot be used during the
    // copy.
    auto progress = [this, &sinceRepaint](const BackupCopy::Progress& p) {
        const int stage =
            int(p.stage == BackupCopy::Progress::Stage::Database ? Stage::Database
                                                                 : Stage::Attachments);
        const bool first = p.filesDone == 0 && p.bytesDone == 0;
        const bool last = p.filesDone == p.filesTotal && p.bytesDone == p.bytesTotal;
        if (first || last || sinceRepaint.elapsed() >= RepaintEveryMs) {
            sinceRepaint.restart();
            showProgress(stage, p.filesDone, p.filesTotal, p.bytesDone, p.bytesTotal);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        Q_EMIT backupProgressed(stage, p.filesDone, p.filesTotal, p.bytesDone, p.bytesTotal);
        // The backup offers no stop here.
        return true;
    };

    // Releases the busy guard before setBusy(false), so the window is usable again before any
    // result message below is shown.
    auto done = [&] {
        busy.release();
        setBusy(false);
    };

    QString error;
    std::unique_ptr<Database> source = Database::open(dataPath, &error);
    if (!source) {
        done();
        connectionLost(error);
        return Outcome::Ended;
    }
    const BackupCopy::Result result =
        BackupCopy::run(*source, target, StorePaths::attachmentFolder(dataPath), progress);
    // The source connection is closed before the result is reported and before the caller reopens
    // the collection.
    source.reset();
    done();
    // A failed database copy is reported before the attachments are checked, so at most one error
    // message is shown.
    if (!result.databaseCopied()) {
        m_messages.show(QStringLiteral("备份数据库时出现错误：") + result.databaseError +
                            QStringLiteral("。"),
                        dlg::Icon::Critical);
        return Outcome::Reopen;
    }
    if (!result.attachments.ok()) {
        m_messages.show(QStringLiteral("备份数据库【附件文件】时出现错误：") +
                            result.attachments.description() + QStringLiteral("。"),
                        dlg::Icon::Critical);
        return Outcome::Reopen;
    }
    m_messages.show(QStringLiteral("备份数据库及其附件文件全部完成！"), dlg::Icon::Information);
    return Outcome::Reopen;
}

// The bar runs from 0 to 1000 by bytes, in both stages: 300 of 1200 bytes gives 250. A zero total
// shows the bar full.
void DatabasePanel::showProgress(int stage, qint64 filesDone, qint64 filesTotal, qint64 bytesDone,
                                 qint64 bytesTotal)
{
    QProgressBar* bar = m_page.backupProgress;
    bar->setRange(0, 1000);
    bar->setValue(bytesTotal > 0 ? int(bytesDone * 1000 / bytesTotal) : 1000);
    if (stage == int(Stage::Database))
        bar->setFormat(QStringLiteral("正在备份数据库：%1 / %2")
                           .arg(sizeText(bytesDone), sizeText(bytesTotal)));
    else
        bar->setFormat(QStringLiteral("正在备份附件：%1 / %2 个文件，%3 / %4")
                           .arg(filesDone)
                           .arg(filesTotal)
                           .arg(sizeText(bytesDone), sizeText(bytesTotal)));
}

void DatabasePanel::setBusy(bool busy)
{
    QProgressBar* bar = m_page.backupProgress;
    if (busy) {
        // A range of 0 to 0 gives Qt's busy indicator until the first showProgress sets a real
        // range.
        bar->setRange(0, 0);
        bar->setFormat(QStringLiteral("正在备份数据库…"));
        bar->raise();
        bar->show();
        m_page.busyImage->show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        bar->hide();
        m_page.busyImage->hide();
        QApplication::restoreOverrideCursor();
    }
    // The busy sign is shown, and hidden, before the next step.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// This is the one path for a collection that cannot be reached, so the user is told and the page
// is left.
void DatabasePanel::connectionLost(const QString& error)
{
    m_messages.show(QStringLiteral("连接原数据库时出现错误：") + error, dlg::Icon::Critical);
    Q_EMIT leaveSettingsRequested();
}
