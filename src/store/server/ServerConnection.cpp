/*
 * Wraps one libpq connection: it opens the connection with defaults the address does not set, runs
 * parameterised statements and plain SQL, manages transactions and streams COPY data. open builds
 * the object and calls connectNow, which reconnect reuses, so a lost link is replaced in place
 * with the same address, password and timeout. Failures become StoreErrors. connectionError
 * classifies them when the link is down or no SQLSTATE came back, and resultError does so from the
 * SQLSTATE otherwise. serializable retries a body in serializable transactions. copyIn, copyData
 * and copyEnd are called in that order on the same connection.
 */
#include "store/server/ServerConnection.h"

#include "store/model/StoreLog.h"

#include <libpq-fe.h>

#include <QThread>

#include <vector>

std::unique_ptr<ServerConnection> ServerConnection::open(const ServerAddress& address,
                                                         const QString& password, StoreError* error,
                                                         int statementTimeoutMs)
{
    std::unique_ptr<ServerConnection> c(new ServerConnection);
    c->m_address = address;
    // The password is kept as UTF-8 bytes so that reconnect can send it again; the destructor
    // overwrites it.
    c->m_password = password.toUtf8();
    c->m_timeoutMs = statementTimeoutMs;
    // On failure c goes out of scope, and its destructor frees the handle that the failed attempt
    // left.
    if (!c->connectNow(error))
        return nullptr;
    return c;
}

ServerConnection::~ServerConnection()
{
    if (m_conn)
        PQfinish(m_conn);
    m_password.fill('\0');
}

bool ServerConnection::connectNow(StoreError* error)
{
    // Any old handle, broken or live, is freed first so that reconnecting does not leak it.
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    QList<QPair<QByteArray, QByteArray>> options = m_address.options();
    // Adds a keyword only when the address's own options lack it, so an address carrying
    // sslmode=require keeps require.
    const auto setDefault = [&options](const char* keyword, const QByteArray& value) {
        for (const auto& o : std::as_const(options))
            if (o.first == keyword)
                return;
        options.append({QByteArray(keyword), value});
    };
    // TLS whenever the server offers it; a dead peer found within half a minute.
    setDefault("sslmode", "prefer");
    setDefault("connect_timeout", "10");
    setDefault("keepalives", "1");
    setDefault("keepalives_idle", "10");
    setDefault("keepalives_interval", "5");
    setDefault("keepalives_count", "3");
    setDefault("application_name", "xiulan");
    // These are always added: text going in and out is converted with toUtf8 and fromUtf8.
    options.append({QByteArray("client_encoding"), QByteArray("UTF8")});
    // With a timeout of 5000 this is "-c statement_timeout=5000 -c lock_timeout=5000", in
    // milliseconds, so a statement or a lock wait fails instead of hanging.
    options.append({QByteArray("options"),
                    QByteArray("-c statement_timeout=") + QByteArray::number(m_timeoutMs) +
                        " -c lock_timeout=" + QByteArray::number(m_timeoutMs)});
    // An empty password sends no password keyword at all.
    if (!m_password.isEmpty())
        options.append({QByteArray("password"), m_password});
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    // The pointers refer into options, which must stay alive until PQconnectdbParams returns.
    for (const auto& o : std::as_const(options)) {
        keywords.push_back(o.first.constData());
        values.push_back(o.second.constData());
    }
    // libpq reads both arrays up to a null entry.
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // With expand_dbname 0, a dbname value is taken literally and not parsed as a connection
    // string.
    m_conn = PQconnectdbParams(keywords.data(), values.data(), 0);
    // A failed attempt still leaves a handle in m_conn, so connectionError can read its message.
    if (PQstatus(m_conn) != CONNECTION_OK) {
        connectionError().reportTo(error);
        qCInfo(lcStore) << "server connection failed:" << m_address.display();
        return false;
    }
    return true;
}

StoreError ServerConnection::connectionError() const
{
    const QString text = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QString();
    using Kind = StoreError::Kind;
    // Classification is by message text and only applies while the status is bad; anything
    // unmatched, a healthy connection included, is reported as ServerUnreachable.
    if (m_conn && PQstatus(m_conn) != CONNECTION_OK) {
        if (PQconnectionNeedsPassword(m_conn) || text.contains(QLatin1String("password")))
            return StoreError::server(Kind::LoginFailed, text);
        if (text.contains(QLatin1String("database \"")) &&
            text.contains(QLatin1String("does not exist")))
            return StoreError::server(Kind::NoServerDatabase, text);
        if (text.contains(QLatin1String("role \"")) &&
            text.contains(QLatin1String("does not exist")))
            return StoreError::server(Kind::LoginFailed, text);
    }
    return StoreError::server(Kind::ServerUnreachable, text);
}

int ServerConnection::backendPid() const
{
    return m_conn ? PQbackendPID(m_conn) : 0;
}

bool ServerConnection::isConnected() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

bool ServerConnection::reconnect(StoreError* error)
{
    return connectNow(error);
}

StoreError ServerConnection::resultError(const pg_result* result) const
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // No SQLSTATE or a dropped link means the failure belongs to the connection, not to the
    // statement.
    if (!state || !isConnected())
        return connectionError();
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    return StoreError::fromServer(QString::fromLatin1(state),
                                  QString::fromUtf8(primary ? primary : ""));
}

bool ServerConnection::query(const QString& sql, const QVariantList& values, ServerRows* rows,
                             StoreError* error, bool binaryResult)
{
    if (!m_conn) {
        connectionError().reportTo(error);
        return false;
    }
    // held owns each parameter's bytes until PQexecParams returns; reserve stops reallocation
    // while pointers into it are taken.
    std::vector<QByteArray> held;
    held.reserve(values.size());
    std::vector<const char*> pointers;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const QVariant& v : values) {
        // A null QVariant is sent as SQL NULL through a null pointer.
        if (v.isNull()) {
            held.emplace_back();
            pointers.push_back(nullptr);
            lengths.push_back(0);
            formats.push_back(0);
            continue;
        }
        // Only a QByteArray goes in binary format 1; everything else goes as UTF-8 text, and the
        // server infers the types because no type array is passed.
        const bool binary = v.typeId() == QMetaType::QByteArray;
        held.push_back(binary ? v.toByteArray() : v.toString().toUtf8());
        pointers.push_back(held.back().constData());
        lengths.push_back(int(held.back().size()));
        formats.push_back(binary ? 1 : 0);
    }
    ++m_roundTrips;
    PGresult* result =
        PQexecParams(m_conn, sql.toUtf8().constData(), int(values.size()), nullptr, pointers.data(),
                     lengths.data(), formats.data(), binaryResult ? 1 : 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const StoreError e = resultError(result);
        PQclear(result);
        qCInfo(lcStore) << "server statement failed:" << e.sqlState() << e.text();
        e.reportTo(error);
        return false;
    }
    // rows takes the result; without rows it is freed here.
    if (rows)
        rows->reset(result);
    else
        PQclear(result);
    return true;
}

bool ServerConnection::exec(const QString& sql, StoreError* error)
{
    if (!m_conn) {
        connectionError().reportTo(error);
        return false;
    }
    ++m_roundTrips;
    // PQexec takes no parameters, so exec is for fixed SQL such as transaction control.
    PGresult* result = PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) {
        const StoreError e = resultError(result);
        qCInfo(lcStore) << "server statement failed:" << e.sqlState() << e.text();
        e.reportTo(error);
    }
    PQclear(result);
    return ok;
}

bool ServerConnection::begin(StoreError* error, Isolation isolation)
{
    switch (isolation) {
    case Isolation::ReadCommitted:
        return exec(QStringLiteral("BEGIN"), error);
    case Isolation::RepeatableReadOnly:
        return exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"), error);
    case Isolation::Serializable:
        return exec(QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE"), error);
    }
    return false;
}

bool ServerConnection::commit(StoreError* error)
{
    if (exec(QStringLiteral("COMMIT"), error))
        return true;
    // rollback only sends ROLLBACK if the server still reports a transaction.
    rollback();
    return false;
}

void ServerConnection::rollback()
{
    if (inTransaction())
        exec(QStringLiteral("ROLLBACK"), nullptr);
}

bool ServerConnection::inTransaction() const
{
    if (!m_conn)
        return false;
    const PGTransactionStatusType s = PQtransactionStatus(m_conn);
    // An aborted transaction (INERROR) counts too, so it still gets rolled back.
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
}

bool ServerConnection::serializable(const std::function<bool(StoreError*)>& body, StoreError* error)
{
    // body may run up to five times, so it must be repeatable. After each collision the wait
    // grows: 20, 40, 60, 80 and 100 ms.
    constexpr int Attempts = 5;
    StoreError last;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        // A failed BEGIN leaves its error in last, and that error is reported.
        if (!begin(&last, Isolation::Serializable))
            break;
        if (body(&last) && commit(&last))
            return true;
        rollback();
        // Only a collision with another transaction is worth another try.
        if (!last.sqlState().startsWith(QLatin1String("40")))
            break;
        QThread::msleep(20 * (attempt + 1));
    }
    last.reportTo(error);
    return false;
}

bool ServerConnection::copyIn(const QString& sql, StoreError* error)
{
    ++m_roundTrips;
    PGresult* result = PQexec(m_conn, sql.toUtf8().constData());
    // Success means the server is waiting for rows; copyData and then copyEnd must follow.
    const bool ok = PQresultStatus(result) == PGRES_COPY_IN;
    if (!ok)
        resultError(result).reportTo(error);
    PQclear(result);
    return ok;
}

bool ServerConnection::copyData(const QByteArray& data, StoreError* error)
{
    // Any return other than 1 counts as failure.
    if (PQputCopyData(m_conn, data.constData(), int(data.size())) != 1) {
        connectionError().reportTo(error);
        return false;
    }
    return true;
}

bool ServerConnection::copyEnd(StoreError* error)
{
    if (PQputCopyEnd(m_conn, nullptr) != 1) {
        connectionError().reportTo(error);
        return false;
    }
    bool ok = true;
    // Every pending result is drained so the connection is ready for the next command; only the
    // first error is reported.
    while (PGresult* result = PQgetResult(m_conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && ok) {
            resultError(result).reportTo(error);
            ok = false;
        }
        PQclear(result);
    }
    return ok;
}
