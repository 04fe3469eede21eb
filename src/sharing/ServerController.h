#pragma once

#include "common/Messages.h"
#include "store/server/ServerAddress.h"

#include <QObject>

class Collection;
class ServerForm;
struct Services;

// Works the window "连接服务器": tests a connection, uploads the open
// collection into an empty server database and downloads a server's
// collection as a new file. Transfers run off the window's thread with
// progress and a stop; a stopped or failed transfer leaves nothing behind.
// The form's fields (never the password) are remembered in the settings.
class ServerController : public QObject {
    Q_OBJECT
public:
    ServerController(Services& services, Collection& collection, ServerForm* form, QObject* parent);

    void open();
    void test();
    void upload();
    void download();
    // Works on the collection on the server from now on (the window opens it).
    void openOnServer();

Q_SIGNALS:
    // address: the postgresql:// text for the settings; the password as typed.
    void openRequested(const QString& address, const QString& password);

private:
    ServerAddress address() const;
    bool checkForm();
    // The fields, and the password as the user chose (keyring or nowhere).
    void remember();
    void tell(const QString& text);

    Services& m_services;
    Collection& m_collection;
    ServerForm* m_form;
    Messages m_messages;
    QString m_keyringNote; // why the keyring did not take the password, told with the outcome
};
