/*
 * Opens a server connection from the command line in up to three tries: without a password, with
 * one from the keyring, then with one typed at the terminal. Only a login failure leads on to the
 * next try; any other error ends at once. snapshot() parses the address, connects and downloads
 * the collection into collection.dat in the given folder.
 */
#include "common/ServerLogin.h"

#include "common/ToolOutput.h"
#include "platform/SecretStore.h"
#include "store/copies/CollectionTransfer.h"
#include "store/server/ServerConnection.h"

#include <QDir>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace ServerLogin {

namespace {

QString askPassword(const QString& prompt)
{
    ToolOutput::say(stderr, prompt);
    termios old{};
    // When stdin is not a terminal, tcgetattr fails and the line is read with the echo settings
    // left untouched.
    const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    // Reads up to a newline or the end of input; the newline is not kept.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line.append(char(c));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        std::fputc('\n', stderr);
    }
    const QString password = QString::fromUtf8(line);
    // The byte copy is overwritten once the QString holds the password.
    line.fill('\0');
    return password;
}

} // namespace

std::unique_ptr<ServerConnection> connect(const ServerAddress& address, StoreError* error)
{
    StoreError first;
    auto conn = ServerConnection::open(address, {}, &first);
    if (conn)
        return conn;
    if (first.kind() != StoreError::Kind::LoginFailed) {
        first.reportTo(error);
        return nullptr;
    }
    // The password the window keeps in the desktop's keyring, when it keeps one.
    QString password;
    if (SecretStore::available() && SecretStore::lookup(address.display(), &password)) {
        // The error is reset so that a failed keyring try reports its own error instead of the
        // first one.
        first = StoreError();
        conn = ServerConnection::open(address, password, &first);
        password.fill(QChar(0));
        if (conn)
            return conn;
        if (first.kind() != StoreError::Kind::LoginFailed) {
            first.reportTo(error);
            return nullptr;
        }
    }
    // With no terminal to ask on, the last login failure is the one reported.
    if (!isatty(STDIN_FILENO)) {
        first.reportTo(error);
        return nullptr;
    }
    password = askPassword(QStringLiteral("%1 的密码：").arg(address.display()));
    conn = ServerConnection::open(address, password, error);
    password.fill(QChar(0));
    return conn;
}

bool snapshot(const QString& addressText, const QString& folder, const QString& emptyCollection,
              QString* path, QString* error)
{
    ServerAddress address;
    StoreError e;
    if (!ServerAddress::parse(addressText, &address, &e)) {
        e.reportTo(error);
        return false;
    }
    auto conn = connect(address, &e);
    const QString target = QDir(folder).filePath(QStringLiteral("collection.dat"));
    if (!conn || !CollectionTransfer::download(*conn, emptyCollection, target, {}, nullptr, &e)) {
        e.reportTo(error);
        return false;
    }
    *path = target;
    return true;
}

} // namespace ServerLogin
