/*
 * Runs the server window's buttons and drives every connection and transfer to the server. Each
 * handler first checks the form with checkForm and rebuilds the address from the edits through
 * address(). It then runs the connection or transfer inside WorkerTask::run on the form and
 * reports the outcome twice: a line in the status label through tell, and a message box. Only a
 * successful test, upload or download, or a confirmed openOnServer, calls remember(), which writes
 * the four fields to the settings and stores or forgets the password in the keyring. If the
 * keyring refuses the password, the reason waits in m_keyringNote until tell appends it to the
 * next status line. openOnServer opens nothing itself: it emits openRequested with the address
 * text and the typed password.
 */
#include "sharing/ServerController.h"

#include "common/WorkerTask.h"
#include "platform/DialogService.h"
#include "platform/SecretStore.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "sharing/ServerForm.h"
#include "store/collection/Collection.h"
#include "store/copies/CollectionTransfer.h"
#include "store/database/Database.h"
#include "store/model/TaskControl.h"
#include "store/server/ServerConnection.h"
#include "store/server/ServerSchema.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Settings keys for the four remembered fields; remember() writes only these, so the password
// never reaches the settings.
const QString HostKey = QStringLiteral("Server/Host");
const QString PortKey = QStringLiteral("Server/Port");
const QString DatabaseKey = QStringLiteral("Server/Database");
const QString UserKey = QStringLiteral("Server/User");

// Builds the summary of a finished transfer from the report's counts, for example 10 items, 2
// categories and 5 attachments. The clause about attachment files that were not found and not
// copied is added only when missingFiles is non-empty, and it states their number.
QString reportText(const CollectionTransfer::Report& report)
{
    QString text = QStringLiteral("%1 件藏品、%2 个分类、%3 个附件")
                       .arg(report.items)
                       .arg(report.categories)
                       .arg(report.attachments);
    if (!report.missingFiles.isEmpty())
        text += QStringLiteral("；有 %1 个附件文件在原处找不到，没有复制")
                    .arg(report.missingFiles.size());
    return text;
}

// A transfer's progress for the busy box; false asks it to stop.
CollectionTransfer::Progress follow(TaskControl& control)
{
    // The lambda holds control by reference, so it may only run while the TaskControl of the
    // current WorkerTask::run call exists. On each call it sets the total before done.
    return [&control](qint64 done, qint64 total) {
        control.setTotal(total);
        control.setDone(done);
        return !control.stopRequested();
    };
}

} // namespace

// Wires the four action buttons to their handlers. The form connects its own Close button, so this
// constructor does not.
ServerController::ServerController(Services& services, Collection& collection, ServerForm* form,
                                   QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_form(form),
      m_messages(services.dialogs)
{
    connect(m_form->testButton(), &QPushButton::clicked, this, &ServerController::test);
    connect(m_form->uploadButton(), &QPushButton::clicked, this, &ServerController::upload);
    connect(m_form->downloadButton(), &QPushButton::clicked, this, &ServerController::download);
    connect(m_form->openButton(), &QPushButton::clicked, this, &ServerController::openOnServer);
}

void ServerController::openOnServer()
{
    // Any answer other than Yes returns; No is the default button.
    if (!checkForm())
        return;
    if (m_messages.show(QStringLiteral("程序将关闭当前的藏品，从现在起使用服务器 %1 上的藏品，"
                                       "您确定吗？")
                            .arg(address().display()),
                        dlg::Icon::Question, dlg::Buttons::YesNo,
                        dlg::Button::No) != dlg::Button::Yes)
        return;
    // Saves the fields and the keyring choice before hiding the form, although no connection was
    // tried here.
    remember();
    // The password is read before hide() and goes out with the signal as typed.
    const QString password = m_form->passwordEdit()->text();
    m_form->hide();
    Q_EMIT openRequested(address().text(), password);
}

// Refills the form from the settings each time it is shown and always clears the password and
// status. The remember box is enabled only when SecretStore reports a keyring; otherwise its
// tooltip says the password has to be typed every time.
void ServerController::open()
{
    Settings& settings = *m_services.settings;
    m_form->hostEdit()->setText(settings.value(HostKey, QString()));
    m_form->portEdit()->setText(settings.value(PortKey, QString()));
    m_form->databaseEdit()->setText(settings.value(DatabaseKey, QString()));
    m_form->userEdit()->setText(settings.value(UserKey, QString()));
    m_form->passwordEdit()->clear();
    m_form->statusLabel()->clear();
    const bool keyring = SecretStore::available();
    m_form->rememberCheck()->setEnabled(keyring);
    m_form->rememberCheck()->setChecked(false);
    m_form->rememberCheck()->setToolTip(
        keyring ? QString() : QStringLiteral("没有可用的系统密钥环，密码需要每次输入"));
    QString password;
    // Looks up the password under address().display(), the same key remember() stores and forgets
    // under. If a password is found, it is filled in and the box is ticked, so the box reflects
    // what is stored. With an empty host no lookup is made.
    if (keyring && !m_form->hostEdit()->text().isEmpty() &&
        SecretStore::lookup(address().display(), &password)) {
        m_form->passwordEdit()->setText(password);
        m_form->rememberCheck()->setChecked(true);
    }
    m_form->show();
    m_form->raise();
    m_form->activateWindow();
}

ServerAddress ServerController::address() const
{
    // Built fresh from the edits' current text on every call, so each step sees what is typed now.
    return ServerAddress::fromParts(m_form->hostEdit()->text(), m_form->portEdit()->text(),
                                    m_form->databaseEdit()->text(), m_form->userEdit()->text());
}

// Host and database must be non-blank after trimming. The port may be empty; otherwise it must
// parse as an integer from 1 to 65535, so "0", "70000" and "54x" are all rejected with a message.
bool ServerController::checkForm()
{
    const QString port = m_form->portEdit()->text().trimmed();
    bool number = true;
    // toInt sets number to false for text that is not an integer, such as "54x".
    const int value = port.toInt(&number);
    if (m_form->hostEdit()->text().trimmed().isEmpty() ||
        m_form->databaseEdit()->text().trimmed().isEmpty()) {
        m_messages.show(QStringLiteral("请填写服务器和数据库的名称。"), dlg::Icon::Exclamation);
        return false;
    }
    if (!port.isEmpty() && (!number || value < 1 || value > 65535)) {
        m_messages.show(QStringLiteral("端口必须是 1 到 65535 之间的整数。"),
                        dlg::Icon::Exclamation);
        return false;
    }
    return true;
}

void ServerController::remember()
{
    // The fields are saved trimmed, while the keyring key comes from address(), which uses the
    // edits as typed.
    Settings& settings = *m_services.settings;
    settings.setValue(HostKey, m_form->hostEdit()->text().trimmed());
    settings.setValue(PortKey, m_form->portEdit()->text().trimmed());
    settings.setValue(DatabaseKey, m_form->databaseEdit()->text().trimmed());
    settings.setValue(UserKey, m_form->userEdit()->text().trimmed());
    const QString key = address().display();
    // Cleared first so that a reason from an earlier attempt is never shown with this outcome.
    m_keyringNote.clear();
    // Unticking removes any password stored earlier under this address, not just skipping the
    // save.
    if (!m_form->rememberCheck()->isChecked()) {
        SecretStore::forget(key);
        return;
    }
    QString why;
    // On failure the keyring's reason is kept and appended by the next tell(), which the success
    // paths call right after remember().
    if (!SecretStore::store(key, QStringLiteral("岫澜收藏品管理系统：%1").arg(key),
                            m_form->passwordEdit()->text(), &why))
        m_keyringNote = QStringLiteral("（密码没有保存到系统密钥环：%1）").arg(why);
}

void ServerController::tell(const QString& text)
{
    // Empty text clears the label and drops the note; other text gets the note appended. Either
    // way the note is cleared, so it is shown at most once.
    m_form->statusLabel()->setText(text.isEmpty() ? text : text + m_keyringNote);
    m_keyringNote.clear();
}

void ServerController::test()
{
    if (!checkForm())
        return;
    const ServerAddress where = address();
    const QString password = m_form->passwordEdit()->text();
    StoreError error;
    ServerSchema::State state = ServerSchema::State::Empty;
    int version = 0;
    // The lambda writes error, state and version by reference, and they are read as soon as run
    // returns. The schema state is queried only when the connection opened; otherwise error holds
    // the failure.
    WorkerTask::run(m_form,
                    {QStringLiteral("ServerBusyBox"), QStringLiteral("连接服务器"),
                     QStringLiteral("正在连接服务器…"), QStringLiteral("取消"),
                     QStringLiteral("正在连接服务器")},
                    [&](TaskControl&) {
                        auto conn = ServerConnection::open(where, password, &error);
                        if (conn)
                            ServerSchema::state(*conn, &state, &version, &error);
                    });
    // A failed test clears the status and never reaches remember(), so the saved fields and the
    // keyring stay as they were.
    if (error.isError()) {
        tell(QString());
        m_messages.show(QStringLiteral("连接服务器时出现错误：") + error.description(),
                        dlg::Icon::Critical);
        return;
    }
    remember();
    // Empty means the database is ready for an upload; any other state reports the version read
    // from the schema.
    tell(state == ServerSchema::State::Empty
             ? QStringLiteral("已连接到 %1：这个数据库是空的，可以上传藏品。").arg(where.display())
             : QStringLiteral("已连接到 %1：数据库中已有藏品（版本 %2）。")
                   .arg(where.display())
                   .arg(version));
}

void ServerController::upload()
{
    if (!checkForm())
        return;
    const ServerAddress where = address();
    // The question shows the collection path with native separators; any answer other than Yes
    // returns.
    if (m_messages.show(
            QStringLiteral("把当前的藏品（%1）上传到服务器 %2？\n服务器上的数据库必须是空的；"
                           "上传过程中可以随时取消，取消后服务器上不会留下任何内容。")
                .arg(QDir::toNativeSeparators(m_collection.path()), where.display()),
            dlg::Icon::Question, dlg::Buttons::YesNo, dlg::Button::No) != dlg::Button::Yes)
        return;
    const QString password = m_form->passwordEdit()->text();
    // The path is copied out so that the worker opens its own read-only database from it.
    const QString path = m_collection.path();
    StoreError error;
    CollectionTransfer::Report report;
    const bool finished = WorkerTask::run(
        m_form,
        {QStringLiteral("ServerBusyBox"), QStringLiteral("上传藏品"),
         QStringLiteral("正在把藏品上传到服务器…"), QStringLiteral("取消上传"),
         QStringLiteral("正在上传藏品")},
        [&](TaskControl& control) {
            // Its own reading connection: the window's stays where it is.
            std::unique_ptr<Database> db = Database::openReadOnly(path, &error);
            // If the database failed to open, error already holds the reason and no connection is
            // attempted.
            auto conn = db ? ServerConnection::open(where, password, &error) : nullptr;
            if (conn)
                CollectionTransfer::upload(*db, *conn, follow(control), &report, &error);
        });
    // A false result from run and an interrupted error are both treated as the user stopping. This
    // test comes before the general error branch so that a stop is not reported as a failure.
    if (!finished || error.isInterrupted()) {
        tell(QString());
        m_messages.show(QStringLiteral("已取消上传，服务器上的数据库保持原样。"),
                        dlg::Icon::Information);
        return;
    }
    if (error.isError()) {
        tell(QString());
        m_messages.show(QStringLiteral("上传没有完成，服务器上的数据库保持原样：") +
                            error.description(),
                        dlg::Icon::Critical);
        return;
    }
    remember();
    // The report is formatted twice, once for the status label and once for the closing message.
    tell(QStringLiteral("已上传到 %1：%2。").arg(where.display(), reportText(report)));
    m_messages.show(QStringLiteral("上传完成：%1。").arg(reportText(report)),
                    dlg::Icon::Information);
}

void ServerController::download()
{
    if (!checkForm())
        return;
    const ServerAddress where = address();
    dlg::FileDialogRequest request;
    request.title = QStringLiteral("把服务器上的藏品保存为");
    // The suggested name comes from the database name, so database "museum" suggests "museum.dat".
    request.initialFile = where.database() + QStringLiteral(".dat");
    request.filter = QStringLiteral("藏品数据库文件 (*.dat)|*.dat");
    request.filterIndex = 1;
    request.defaultExt = QStringLiteral("dat");
    request.overwritePrompt = true;
    const dlg::FileDialogResult chosen = m_services.dialogs->saveFile(request);
    // A cancelled dialog or an empty path ends the download without a message.
    if (!chosen.confirmed || chosen.path.isEmpty())
        return;
    const QString target = QFileInfo(chosen.path).absoluteFilePath();
    // QFileInfo::exists follows symbolic links, so a dangling link reports false. isSymLink covers
    // that case, so the download only ever creates a file that is truly new, even after the
    // dialog's overwrite prompt was accepted.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        m_messages.show(QStringLiteral("下载的藏品只能保存为新文件，不会覆盖已有的文件。"),
                        dlg::Icon::Critical);
        return;
    }
    // The blank collection the new file starts from: the configured path when set, otherwise
    // Data/empty.dat under appPath.
    const QString empty = m_services.emptyCollection.isEmpty()
                              ? m_services.appPath + QStringLiteral("/Data/empty.dat")
                              : m_services.emptyCollection;
    const QString password = m_form->passwordEdit()->text();
    StoreError error;
    CollectionTransfer::Report report;
    const bool finished =
        WorkerTask::run(m_form,
                        {QStringLiteral("ServerBusyBox"), QStringLiteral("下载藏品"),
                         QStringLiteral("正在从服务器下载藏品…"), QStringLiteral("取消下载"),
                         QStringLiteral("正在下载藏品")},
                        [&](TaskControl& control) {
                            auto conn = ServerConnection::open(where, password, &error);
                            if (conn)
                                CollectionTransfer::download(*conn, empty, target, follow(control),
                                                             &report, &error);
                        });
    if (!finished || error.isInterrupted()) {
        tell(QString());
        m_messages.show(QStringLiteral("已取消下载，没有留下文件。"), dlg::Icon::Information);
        return;
    }
    if (error.isError()) {
        tell(QString());
        m_messages.show(QStringLiteral("下载没有完成，没有留下文件：") + error.description(),
                        dlg::Icon::Critical);
        return;
    }
    remember();
    tell(QStringLiteral("已下载 %1：%2。").arg(where.display(), reportText(report)));
    m_messages.show(QStringLiteral("已把服务器上的藏品保存为：%1\n（%2）")
                        .arg(QDir::toNativeSeparators(target), reportText(report)),
                    dlg::Icon::Information);
}
