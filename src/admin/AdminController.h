#pragma once

#include <QObject>

struct MainContext;

// Administrator login, the gate in front of protected commands, the password
// change and the start option.
class AdminController : public QObject {
    Q_OBJECT
public:
    AdminController(MainContext& ctx, QObject* parent);

    // Asks until the password is right or the user gives up.
    void adminLogin();
    // True when the administrator is (now) logged in; asks when not.
    bool gate();
    // The start-up step: tick Check1 and log in when the start option says so.
    void loginAtStart();
    void changePassword();

    // The password that applies while none is set.
    QString defaultPassword() const;
    // The PBKDF2 iteration count of the hashes this controller writes.
    void setHashIterations(int iterations);

private:
    void onCheck1Clicked(bool checked);
    QString storedPassword() const;
    bool matchesStored(const QString& entered, const QString& stored) const;
    // Reports a damaged stored password (true) with the way to reset it.
    bool storedPasswordDamaged(const QString& stored);

    MainContext& m_ctx;
    int m_hashIterations;
};
