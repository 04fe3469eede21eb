#pragma once

#include "store/model/StoreError.h"
#include "store/server/ServerAddress.h"

#include <QString>

#include <memory>

class ServerConnection;

// Connecting from the command line: without a password first (the client
// library reads PGPASSWORD or ~/.pgpass), then, when the server wants one
// and a terminal is there, asking for it without echo.
namespace ServerLogin {

std::unique_ptr<ServerConnection> connect(const ServerAddress& address, StoreError* error);

// A copy of the server's collection in folder, for the read-only tools
// (exports, the check, statistics): one consistent snapshot. *path is the file.
bool snapshot(const QString& addressText, const QString& folder, const QString& emptyCollection,
              QString* path, QString* error);

} // namespace ServerLogin
