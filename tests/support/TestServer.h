#pragma once

#include "store/server/ServerAddress.h"

#include <QString>

// A database of its own on the run's private PostgreSQL server
// (tools/test_server.sh; its socket folder in XIULAN_TEST_PGHOST), made
// empty for one test and dropped after it.
class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Why there is no server, or empty when there is one.
    static QString unavailable();
    // When the run requires the server (tools/test.sh), its absence fails
    // the test instead of skipping it.
    static bool required();

    bool isReady() const { return m_ready; }
    const QString& databaseName() const { return m_name; }
    // The address of the test database for a role (the superuser by default).
    ServerAddress address(const QString& user = QStringLiteral("xiulan")) const;
    // Runs fixed statements in the test database as the superuser.
    bool exec(const QString& sql) const;
    // A role that may log in (made for this test, dropped after it) and is a member of group.
    bool makeRole(const QString& role, const QString& group, const QString& password = {});

private:
    QString m_name;
    QStringList m_roles;
    bool m_ready = false;
};

// Skips the test without a server, or fails it where the run requires one.
#define XIULAN_NEED_SERVER()                                                                       \
    do {                                                                                           \
        const QString why_ = TestServer::unavailable();                                            \
        if (!why_.isEmpty()) {                                                                     \
            if (TestServer::required())                                                            \
                QFAIL(qPrintable(why_));                                                           \
            QSKIP(qPrintable(why_));                                                               \
        }                                                                                          \
    } while (false)
