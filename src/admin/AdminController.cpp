/*
 * Guards protected commands behind an administrator password kept in the settings under Pass, and
 * manages that password and the login-at-start option. Each check reads the stored value afresh
 * and sorts it with PasswordHash::classify. An empty value means the default password applies, and
 * a hash is verified. A plain value is compared directly and replaced by its hash after the first
 * successful login. A damaged value stops the dialog and explains how to reset it. gate asks for a
 * login only when nobody is logged in, and lets everything through when server roles are on. The
 * settings page's controls arrive later through attachSettingsControls, so the start option box
 * may be absent.
 */
#include "admin/AdminController.h"

#include "admin/AdminLog.h"
#include "admin/LoginState.h"
#include "admin/PasswordHash.h"
#include "common/AppInfo.h"
#include "platform/DialogService.h"
#include "platform/Services.h"
#include "platform/Settings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLoggingCategory>
#include <QSignalBlocker>

namespace {

const QString PassKey = QStringLiteral("Pass");
const QString DefaultPassKey = QStringLiteral("DefaultPass");
const QString StartOptionKey = QStringLiteral("AdminLogin");
const QString Rights = QStringLiteral("[管理员拥有全部的系统操作和管理权限]");

// Only ASCII letters and digits pass; full-width digits, CJK or punctuation fail. The empty text
// passes, but changePassword rules it out earlier by its length.
bool allowedPassword(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// m_services is kept by reference, so the Services object must outlive the controller.
AdminController::AdminController(const Services& services, LoginState& login,
                                 QAbstractButton* pageButton, QObject* parent)
    : QObject(parent), m_services(services), m_login(login), m_pageButton(pageButton),
      m_messages(services.dialogs), m_hashIterations(PasswordHash::DefaultIterations)
{
}

// A click on the box stores the option through onLoginAtStartClicked. showStartOption then sets
// the box from the stored value right away.
void AdminController::attachSettingsControls(QAbstractButton* changeButton, QCheckBox* startOption)
{
    m_loginAtStartCheck = startOption;
    connect(changeButton, &QAbstractButton::clicked, this, &AdminController::changePassword);
    connect(m_loginAtStartCheck, &QCheckBox::clicked, this,
            &AdminController::onLoginAtStartClicked);
    showStartOption();
}

QString AdminController::defaultPassword() const
{
    // An empty value is no password: it counts as not set.
    const QString value = m_services.settings->value(DefaultPassKey);
    // A non-empty DefaultPass in the settings overrides the built-in fallback.
    return value.isEmpty() ? QStringLiteral("580417") : value;
}

QString AdminController::storedPassword() const
{
    return m_services.settings->value(PassKey);
}

bool AdminController::matchesStored(const QString& entered, const QString& stored) const
{
    // Empty means no password was ever set, so the answer is checked against the default. A
    // damaged value matches nothing.
    switch (PasswordHash::classify(stored)) {
    case PasswordHash::Stored::Empty:
        return entered == defaultPassword();
    case PasswordHash::Stored::Hash:
        return PasswordHash::verify(entered, stored);
    case PasswordHash::Stored::Plain:
        // A plain value left by an older installation.
        return entered == stored;
    case PasswordHash::Stored::Damaged:
        break;
    }
    return false;
}

bool AdminController::storedPasswordDamaged(const QString& stored)
{
    if (PasswordHash::classify(stored) != PasswordHash::Stored::Damaged)
        return false;
    // No answer can match: say so and how to reset it, instead of "wrong"
    // for every answer.
    qCWarning(lcAdmin) << "the stored administrator password is damaged";
    // The message names the actual settings file, so the user can find the Pass line to delete.
    m_messages.show(
        QStringLiteral("保存的管理员密码已经损坏，无法核对密码！\n"
                       "请关闭程序，用文本编辑器打开设置文件 %1，在 [SetLog] 节中删除以 Pass= "
                       "开头的那一行并保存。再次启动程序后默认密码重新生效，请登录后立即设置新"
                       "密码。藏品资料不受影响。")
            .arg(m_services.settings->fileName()),
        dlg::Icon::Critical);
    return true;
}

void AdminController::setHashIterations(int iterations)
{
    m_hashIterations = iterations;
}

void AdminController::adminLogin()
{
    // The login is cleared first, so a failed or cancelled attempt leaves the state logged out
    // even if it was logged in before.
    m_login.setLoggedIn(false);
    const QString title = AppInfo::title() + QStringLiteral(" 管理员登录");
    while (true) {
        // The value is read again on each round, so every retry checks against what is stored now.
        const QString stored = storedPassword();
        if (storedPasswordDamaged(stored))
            return;
        QString prompt;
        QString preset;
        // With no stored password, the prompt shows the default and pre-fills it, so accepting the
        // dialog unchanged logs in.
        if (stored.isEmpty()) {
            prompt = QStringLiteral("请输入管理员登录密码（默认：%1）。\n").arg(defaultPassword()) +
                     Rights;
            preset = defaultPassword();
        } else {
            prompt = QStringLiteral("请输入管理员登录密码。\n") + Rights;
        }
        const QString entered = m_services.dialogs->input(prompt, title, preset, true);
        if (!entered.isEmpty() && matchesStored(entered, stored)) {
            m_login.setLoggedIn(true);
            if (PasswordHash::classify(stored) == PasswordHash::Stored::Plain) {
                // The plain value is replaced by its hash on first use; when
                // that fails the plain value stays and still works.
                const QString hash = PasswordHash::make(entered, m_hashIterations);
                if (hash.isEmpty() || !m_services.settings->store(PassKey, hash))
                    qCWarning(lcAdmin) << "the plain password could not be replaced by its hash";
            }
            return;
        }
        // An empty answer ends the attempt with an error instead of looping; only a non-empty
        // wrong answer asks again.
        if (entered.isEmpty()) {
            m_messages.show(QStringLiteral("输入的密码为空或取消，管理员登录失败！"),
                            dlg::Icon::Critical);
            return;
        }
        m_messages.show(QStringLiteral("输入的密码错误！请重新输入！"), dlg::Icon::Exclamation);
    }
}

bool AdminController::gate()
{
    // With server roles on, true is returned without touching the login state and without asking.
    if (m_serverRoles)
        return true;
    // This runs at most one adminLogin, which itself retries until the password is right or the
    // answer is empty. The result is whatever state that leaves.
    if (!m_login.isLoggedIn())
        adminLogin();
    return m_login.isLoggedIn();
}

bool AdminController::startOptionSet() const
{
    // A missing AdminLogin key reads as Y, so login at start is on unless the settings say N.
    return m_services.settings->value(StartOptionKey, QStringLiteral("Y")) == QLatin1String("Y");
}

void AdminController::showStartOption()
{
    QCheckBox* box = m_loginAtStartCheck;
    if (!box)
        return;
    // Signals are blocked while the box is set by code, so the change is not treated as a user's
    // click.
    const QSignalBlocker block(box);
    box->setChecked(startOptionSet());
}

void AdminController::loginAtStart()
{
    showStartOption();
    // Nothing is asked when someone is already logged in or when the server's roles decide.
    if (startOptionSet() && !m_login.isLoggedIn() && !m_serverRoles)
        adminLogin();
}

void AdminController::changePassword()
{
    Settings& settings = *m_services.settings;
    DialogService& dialogs = *m_services.dialogs;
    // The change has three stages. First the current password is asked until it matches. Then a
    // new one is asked until it is 6 to 12 letters or digits. Then one confirmation follows. An
    // empty answer at any stage ends the change.
    const QString title = QStringLiteral("设置管理员登录密码");
    m_pageButton->setFocus();

    // The current password first.
    while (true) {
        const QString stored = storedPassword();
        if (storedPasswordDamaged(stored))
            return;
        QString answer;
        if (stored.isEmpty())
            answer = dialogs.input(
                QStringLiteral("请输入原来的管理员登录密码（默认：%1）。").arg(defaultPassword()),
                title, defaultPassword(), true);
        else
            answer = dialogs.input(QStringLiteral("请输入原来的管理员登录密码。"), title, QString(),
                                   true);
        if (answer.isEmpty()) {
            m_messages.show(QStringLiteral("输入的密码为空或已经取消设置！"), dlg::Icon::Critical);
            return;
        }
        if (matchesStored(answer, stored))
            break;
        m_messages.show(QStringLiteral("输入的登录密码错误！请重新输入！"), dlg::Icon::Exclamation);
    }

    QString fresh;
    while (true) {
        fresh =
            dialogs.input(QStringLiteral("请输入新的管理员登录密码。\n注意：登录密码仅限为6至12位的"
                                         "字母、数字或者字母与数字的组合。"),
                          title, QString(), true);
        if (fresh.isEmpty()) {
            m_messages.show(QStringLiteral("输入新密码为空或取消！设置密码失败！"),
                            dlg::Icon::Critical);
            return;
        }
        // Length counts UTF-16 units: "abc12" (5) and any 13-character text are refused, while
        // "abc123" passes.
        if (fresh.size() < 6 || fresh.size() > 12) {
            m_messages.show(QStringLiteral("设置的新密码长度不符合要求,请重新输入！"),
                            dlg::Icon::Exclamation);
            continue;
        }
        if (!allowedPassword(fresh)) {
            m_messages.show(QStringLiteral("设置的新密码字符仅限字母和数字,请重新输入！"),
                            dlg::Icon::Exclamation);
            continue;
        }
        break;
    }

    const QString confirm =
        dialogs.input(QStringLiteral("请再输入一遍新密码以确认。"), title, QString(), true);
    if (confirm.isEmpty()) {
        m_messages.show(QStringLiteral("确认密码为空或取消！设置密码失败！"), dlg::Icon::Critical);
        return;
    }
    // A mismatch ends the whole change instead of asking again, and the stored password stays as
    // it was.
    if (confirm != fresh) {
        m_messages.show(QStringLiteral("新密码确认错误！设置密码失败！"), dlg::Icon::Critical);
        return;
    }

    // Only the salted hash is kept; no clear-text copy is written anywhere.
    const QString hash = PasswordHash::make(fresh, m_hashIterations);
    if (hash.isEmpty()) {
        qCWarning(lcAdmin) << "no hash could be made for the new password";
        m_messages.show(QStringLiteral("设置密码失败：无法生成新密码的散列值！原密码保持不变。"),
                        dlg::Icon::Critical);
        return;
    }
    // Nothing is stored until both the hash and the write succeed, so any failure keeps the old
    // password working.
    if (!settings.store(PassKey, hash)) {
        m_messages.show(QStringLiteral("设置密码失败：设置文件 %1 无法写入！原密码保持不变。")
                            .arg(settings.fileName()),
                        dlg::Icon::Critical);
        return;
    }
    m_messages.show(QStringLiteral("新密码设置成功！\n请牢记新密码！如果包含字母请注意大小写！"),
                    dlg::Icon::Information);
}

void AdminController::onLoginAtStartClicked(bool checked)
{
    Settings& settings = *m_services.settings;
    // checked is the box's new state after the click; Y or N is stored in the form startOptionSet
    // reads back.
    if (!settings.store(StartOptionKey, checked ? QStringLiteral("Y") : QStringLiteral("N"))) {
        // The box shows the option that stays in force.
        QCheckBox* box = m_loginAtStartCheck;
        const QSignalBlocker block(box);
        box->setChecked(!checked);
        m_messages.show(
            QStringLiteral("保存设置失败：设置文件 %1 无法写入！").arg(settings.fileName()),
            dlg::Icon::Critical);
        return;
    }
    if (checked)
        m_messages.show(QStringLiteral("已经启用“启动时显示管理员登录提示”功能！"),
                        dlg::Icon::Information);
    else
        m_messages.show(QStringLiteral("已经取消“启动时显示管理员登录提示”功能！"),
                        dlg::Icon::Information);
}
