#pragma once

#include "store/model/StoreError.h"
#include "store/server/ServerAddress.h"
#include "store/server/ServerRows.h"

#include <QVariantList>

#include <functional>
#include <memory>

struct pg_conn;

// One connection to the collection's server. Every value is bound as a
// parameter, never written into the statement; failures come back as typed
// errors by their SQLSTATE. A statement that runs longer than the timeout is
// cancelled by the server, and a connection whose peer went silent is found
// by TCP keepalives, so no call waits forever.
class ServerConnection {
public:
    static constexpr int DefaultStatementTimeoutMs = 30000;

    static std::unique_ptr<ServerConnection>
    open(const ServerAddress& address, const QString& password, StoreError* error,
         int statementTimeoutMs = DefaultStatementTimeoutMs);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    const ServerAddress& address() const { return m_address; }
    pg_conn* handle() const { return m_conn; }
    // The server process of this connection (it signs the notices it sends).
    int backendPid() const;
    // False once the connection is lost.
    bool isConnected() const;
    // Connects again with the same address and password.
    bool reconnect(StoreError* error);

    // Runs sql with bound values: a QByteArray is sent as binary (bytea),
    // a null QVariant as NULL, anything else as its text. With binaryResult
    // the values come back raw (for bytea).
    bool query(const QString& sql, const QVariantList& values, ServerRows* rows, StoreError* error,
               bool binaryResult = false);
    bool query(const QString& sql, const QVariantList& values, StoreError* error)
    {
        return query(sql, values, nullptr, error);
    }
    // Runs fixed statements of the program (no values; several may be given).
    bool exec(const QString& sql, StoreError* error);

    enum class Isolation { ReadCommitted, RepeatableReadOnly, Serializable };
    bool begin(StoreError* error, Isolation isolation = Isolation::ReadCommitted);
    bool commit(StoreError* error);
    void rollback();
    bool inTransaction() const;
    // Runs body in a serializable transaction, again (up to a few times) when
    // the server finds it collided with another; a body that fails otherwise
    // is rolled back and its error reported.
    bool serializable(const std::function<bool(StoreError*)>& body, StoreError* error);

    // COPY ... FROM STDIN: start, send rows (text format), end.
    bool copyIn(const QString& sql, StoreError* error);
    bool copyData(const QByteArray& data, StoreError* error);
    bool copyEnd(StoreError* error);

    // Requests sent so far (for the benchmarks' round-trip counts).
    qint64 roundTrips() const { return m_roundTrips; }

    // The error of a failed connection attempt or of the connection's last failure.
    StoreError connectionError() const;

private:
    ServerConnection() = default;
    bool connectNow(StoreError* error);
    StoreError resultError(const struct pg_result* result) const;

    pg_conn* m_conn = nullptr;
    ServerAddress m_address;
    QByteArray m_password;
    int m_timeoutMs = DefaultStatementTimeoutMs;
    qint64 m_roundTrips = 0;
};
