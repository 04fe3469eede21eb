/*
 * Gives a test a throwaway PostgreSQL database on a server whose socket folder is named by
 * XIULAN_TEST_PGHOST. Every statement goes through run(), which opens a new connection as xiulan
 * to the named database, runs one statement and logs any failure. The constructor creates a
 * uniquely named database, working from the postgres database, only when unavailable() reports
 * nothing, and m_ready gates both exec and the cleanup. The destructor drops the database and then
 * each role that makeRole recorded.
 */
#include "TestServer.h"

#include "store/server/ServerConnection.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUuid>

namespace {

QString socketFolder()
{
    return qEnvironmentVariable("XIULAN_TEST_PGHOST");
}

ServerAddress addressOf(const QString& database, const QString& user)
{
    return ServerAddress::fromParts(socketFolder(), {}, database, user);
}

bool run(const QString& database, const QString& sql)
{
    StoreError error;
    // No connection is kept between statements, so none from here is still open on the database
    // when it is dropped.
    auto conn = ServerConnection::open(addressOf(database, QStringLiteral("xiulan")), {}, &error);
    if (!conn || !conn->exec(sql, &error)) {
        qWarning("test server: %s", qPrintable(error.description()));
        return false;
    }
    return true;
}

} // namespace

QString TestServer::unavailable()
{
    const QString folder = socketFolder();
    if (folder.isEmpty())
        return QStringLiteral("no test server: XIULAN_TEST_PGHOST is not set (tools/test.sh "
                              "starts one)");
    // Only the folder's existence is checked, not whether a server is listening in it.
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("no test server at %1").arg(folder);
    return {};
}

bool TestServer::required()
{
    // Only the exact value 1 counts; an unset or different value gives false.
    return qEnvironmentVariableIntValue("XIULAN_TEST_SERVER_REQUIRED") == 1;
}

TestServer::TestServer()
{
    if (!unavailable().isEmpty())
        return;
    // Id128 gives hex digits with no braces or dashes; the "t_" prefix and 16 of those digits make
    // a plain unquoted name unique to this test.
    m_name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    // Issued from the postgres database because the new one does not exist yet.
    m_ready = run(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(m_name));
}

TestServer::~TestServer()
{
    if (!m_ready)
        return;
    // The database goes before the roles, since a role that still owns objects in it could not be
    // dropped; FORCE ends any sessions still connected.
    run(QStringLiteral("postgres"),
        QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    for (const QString& role : std::as_const(m_roles))
        run(QStringLiteral("postgres"), QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
}

ServerAddress TestServer::address(const QString& user) const
{
    return addressOf(m_name, user);
}

bool TestServer::exec(const QString& sql) const
{
    // Without a ready database nothing runs and the result is false.
    return m_ready && run(m_name, sql);
}

bool TestServer::makeRole(const QString& role, const QString& group, const QString& password)
{
    // Roles belong to the whole cluster: each test names its own.
    const QString name = role;
    QString sql = QStringLiteral("CREATE ROLE %1 LOGIN").arg(name);
    if (!password.isEmpty())
        sql += QStringLiteral(" PASSWORD '%1'").arg(password);
    if (!run(QStringLiteral("postgres"), sql))
        return false;
    // Recorded only once CREATE succeeded, so the destructor drops only roles this object made,
    // including one whose GRANT then failed.
    m_roles.append(name);
    // An empty group means no grant, and the role alone counts as success.
    return group.isEmpty() ||
           run(QStringLiteral("postgres"), QStringLiteral("GRANT %1 TO %2").arg(group, name));
}
