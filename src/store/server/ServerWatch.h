#pragma once

#include "store/model/StoreError.h"
#include "store/server/ServerAddress.h"

#include <QList>
#include <QObject>

#include <memory>

class QSocketNotifier;
class ServerConnection;

// Listens on its own connection for what other clients commit and turns
// the server's notices into signals, in the event loop, within moments of
// the commit. Notices sent by ignoredPid (this program's own writing
// connection, whose changes are announced already) are dropped.
class ServerWatch : public QObject {
    Q_OBJECT
public:
    explicit ServerWatch(QObject* parent = nullptr);
    ~ServerWatch() override;

    bool start(const ServerAddress& address, const QString& password, int ignoredPid,
               StoreError* error);
    void stop();
    bool isWatching() const { return m_conn != nullptr; }
    void setIgnoredPid(int pid) { m_ignoredPid = pid; }
    // Reads what has arrived without waiting for the event loop.
    void poll();

Q_SIGNALS:
    // Ids changed by another client; empty when any may have changed.
    void itemsChanged(const QList<qint64>& ids);
    void categoriesChanged();
    void dictionaryChanged();
    // The watching connection dropped: nothing more arrives until started again.
    void lost();

private:
    std::unique_ptr<ServerConnection> m_conn;
    QSocketNotifier* m_notifier = nullptr;
    int m_ignoredPid = 0;
};
