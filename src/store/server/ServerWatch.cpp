/*
 * Keeps a second connection that LISTENs on the three change channels and turns server notices
 * into Qt signals. A QSocketNotifier on the libpq socket calls poll whenever data arrives. poll
 * drains every queued notice, skips those sent by the ignored server process and merges item ids.
 * It then emits each signal at most once per call. A broken connection stops the watch and emits
 * lost.
 */
#include "store/server/ServerWatch.h"

#include "store/model/StoreLog.h"
#include "store/server/ServerConnection.h"
#include "store/server/ServerSchema.h"

#include <libpq-fe.h>

#include <QSet>
#include <QSocketNotifier>

namespace {

// The ids of one read named one by one; more are read as "any item".
constexpr qsizetype ManyItems = 500;

} // namespace

ServerWatch::ServerWatch(QObject* parent) : QObject(parent) {}

ServerWatch::~ServerWatch()
{
    stop();
}

bool ServerWatch::start(const ServerAddress& address, const QString& password, int ignoredPid,
                        StoreError* error)
{
    stop();
    // No statement timeout: this connection only waits.
    auto conn = ServerConnection::open(address, password, error, 0);
    if (!conn)
        return false;
    // If LISTEN fails, the local conn is destroyed on return and the watch stays stopped.
    if (!conn->exec(QStringLiteral("LISTEN %1; LISTEN %2; LISTEN %3")
                        .arg(QLatin1String(ServerSchema::ItemsChannel),
                             QLatin1String(ServerSchema::CategoriesChannel),
                             QLatin1String(ServerSchema::DictionaryChannel)),
                    error))
        return false;
    m_conn = std::move(conn);
    // Notices whose sender pid equals this are skipped, such as those from the caller's own
    // connection.
    m_ignoredPid = ignoredPid;
    m_notifier = new QSocketNotifier(PQsocket(m_conn->handle()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ServerWatch::poll);
    return true;
}

void ServerWatch::stop()
{
    // The notifier goes before the connection, so it never watches a closed socket.
    delete m_notifier;
    m_notifier = nullptr;
    m_conn.reset();
}

void ServerWatch::poll()
{
    if (!m_conn)
        return;
    PGconn* conn = m_conn->handle();
    // PQconsumeInput reads whatever has arrived into libpq's queue. After stop, m_conn is null, so
    // later activations return at once.
    if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK) {
        qCWarning(lcStore) << "change notices lost:" << PQerrorMessage(conn);
        stop();
        Q_EMIT lost();
        return;
    }
    QList<qint64> items;
    QSet<qint64> seen;
    bool anyItem = false;
    bool categories = false;
    bool dictionary = false;
    // The channel, payload and pid are copied before PQfreemem, because the notice's strings are
    // freed along with it.
    while (PGnotify* notice = PQnotifies(conn)) {
        const QByteArray channel(notice->relname);
        const QByteArray payload(notice->extra);
        const bool own = notice->be_pid == m_ignoredPid;
        PQfreemem(notice);
        if (own)
            continue;
        if (channel == ServerSchema::ItemsChannel) {
            // After a "*" has been seen, later item notices in this drain are not parsed.
            if (anyItem || payload == ServerSchema::AnyItem) {
                anyItem = true;
                continue;
            }
            // Values that do not parse as numbers, or are not positive, give 0 or less and are
            // skipped. Duplicate ids are dropped, and the order of first arrival is kept.
            for (const QByteArray& id : payload.split(','))
                if (const qint64 n = id.toLongLong(); n > 0 && !seen.contains(n)) {
                    seen.insert(n);
                    items.append(n);
                }
            // Another's import sends a notice per row: past this, read everything.
            if (items.size() > ManyItems)
                anyItem = true;
        } else if (channel == ServerSchema::CategoriesChannel) {
            categories = true;
        } else if (channel == ServerSchema::DictionaryChannel) {
            dictionary = true;
        }
    }
    if (categories)
        Q_EMIT categoriesChanged();
    if (dictionary)
        Q_EMIT dictionaryChanged();
    // An empty list stands for "any item". For example, 501 distinct ids gathered in one poll are
    // emitted as itemsChanged({}).
    if (anyItem)
        Q_EMIT itemsChanged({});
    else if (!items.isEmpty())
        Q_EMIT itemsChanged(items);
}
