#pragma once

#include "store/model/StoreError.h"

#include <QList>
#include <QPair>
#include <QString>

// Where a collection on a server is: a postgresql:// address read by the
// client library's own parser. A password written into the address is
// refused, so it never lands in a setting, a log or the process list; it is
// asked for, or read from the user's ~/.pgpass by the client library.
class ServerAddress {
public:
    // True for text that names a server (postgresql:// or postgres://), not a file.
    static bool isServerAddress(const QString& text);
    // Reads an address; false with Kind::BadAddress when it cannot be read.
    static bool parse(const QString& text, ServerAddress* out, StoreError* error);
    // From the fields of the connect form; an empty port is the default one.
    static ServerAddress fromParts(const QString& host, const QString& port,
                                   const QString& database, const QString& user);

    // The keywords and values for the client library, without any password.
    const QList<QPair<QByteArray, QByteArray>>& options() const { return m_options; }
    QString value(const char* keyword) const;
    QString host() const { return value("host"); }
    QString database() const { return value("dbname"); }
    QString user() const { return value("user"); }
    // The address as a postgresql:// text that parse() reads back the same
    // (for the settings; never with a password).
    QString text() const;
    // postgresql://user@host:port/database, for titles and messages.
    QString display() const;

private:
    QList<QPair<QByteArray, QByteArray>> m_options;
};
