#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct pg_result;

// The rows a server statement returned. Values are text unless the
// statement asked for binary results (then bytes() gives them raw).
class ServerRows {
public:
    ServerRows();
    ~ServerRows();
    ServerRows(ServerRows&&) noexcept;
    ServerRows& operator=(ServerRows&&) noexcept;

    int count() const;
    // Rows an INSERT, UPDATE or DELETE changed.
    qint64 changed() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    qint64 int64(int row, int column) const;
    QByteArray bytes(int row, int column) const;

private:
    friend class ServerConnection;
    void reset(pg_result* result);
    struct Free {
        void operator()(pg_result* r) const;
    };
    std::unique_ptr<pg_result, Free> m_result;
};
