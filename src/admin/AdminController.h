#pragma once

#include "common/AccessGate.h"
#include "common/Messages.h"

#include <QObject>

class QAbstractButton;
class LoginState;
class QCheckBox;
struct Services;

// Administrator login, the gate in front of protected commands, the password
// change and the start option.
class AdminController : public QObject, public AccessGate {
    Q_OBJECT
public:
    AdminController(const Services& services, LoginState& login, QAbstractButton* pageButton,
                    QObject* parent);

    // The settings page's password button and start option box, once the
    // page is built; the box shows the stored option from then on.
    void attachSettingsControls(QAbstractButton* changeButton, QCheckBox* startOption);

    // Asks until the password is right or the user gives up.
    void adminLogin();
    // True when the administrator is (now) logged in; asks when not.
    bool gate();
    bool pass() override { return gate(); }
    // The start-up step: tick the start option box and log in when the start option says so.
    void loginAtStart();
    void changePassword();

    // On a server the server's roles decide, not the local password: the
    // gate lets every command through and the server refuses what the role
    // may not do.
    void setServerRoles(bool on) { m_serverRoles = on; }

    // The password that applies while none is set.
    QString defaultPassword() const;
    // The PBKDF2 iteration count of the hashes this controller writes.
    void setHashIterations(int iterations);

private:
    void onLoginAtStartClicked(bool checked);
    bool startOptionSet() const;
    // The start option box, where there is one, shows the stored option.
    void showStartOption();
    QString storedPassword() const;
    bool matchesStored(const QString& entered, const QString& stored) const;
    // Reports a damaged stored password (true) with the way to reset it.
    bool storedPasswordDamaged(const QString& stored);

    const Services& m_services;
    LoginState& m_login;
    QCheckBox* m_loginAtStartCheck = nullptr;
    QAbstractButton* m_pageButton;
    Messages m_messages;
    int m_hashIterations;
    bool m_serverRoles = false;
};
