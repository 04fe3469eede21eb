/*
 * Owns the open collection's database, its writer and, on a server, the ServerMirror, and keeps
 * the category and dictionary lookups in step with commits. open and openServer build the new
 * database first and close the current one only once that succeeds; hold installs it and reads the
 * lookups, and opened is emitted last. A file writes through a FileWriter, a server through a
 * ServerWriter bound to the mirror, and close goes back to a FileWriter. committed, called by
 * CollectionWrite after its commit, reads the changed lookups again, updates the text memory and
 * then emits the change signals.
 */
#include "store/collection/Collection.h"
#include "store/model/StoreLog.h"

#include "store/attachments/StorePaths.h"
#include "store/collection/FileWriter.h"
#include "store/collection/ServerMirror.h"
#include "store/collection/ServerWriter.h"
#include "store/database/CategoryTable.h"
#include "store/database/DictionaryTable.h"
#include "store/database/SearchIndex.h"
#include "store/search/TextMemory.h"
#include "store/server/ServerConnection.h"

#include <QDir>
#include <QTimer>

Collection::Collection(QObject* parent)
    : QObject(parent), m_writer(std::make_unique<FileWriter>(*this)),
      m_dictionary(DictionaryTable::Columns, QString())
{
}

Collection::~Collection()
{
    // Readers hold statements on the connection: they go first.
    if (m_db)
        Q_EMIT aboutToClose();
    m_writer.reset();
    m_server.reset();
}

bool Collection::open(const QString& path, StoreError* error, const Database::Progress& progress)
{
    StoreError openError;
    // The current database is untouched until this one opens, so a failure returns with the open
    // collection unchanged.
    std::unique_ptr<Database> db = Database::open(path, &openError, progress);
    if (!db) {
        openError.reportTo(error);
        return false;
    }
    adopt(std::move(db));
    return true;
}

void Collection::adopt(std::unique_ptr<Database> db)
{
    // The old database is announced closed before the new one is announced opened.
    close();
    hold(std::move(db));
    Q_EMIT opened();
}

bool Collection::openServer(const ServerAddress& address, const QString& password,
                            const QString& copyPath, const QString& emptyCollection,
                            const std::function<bool(qint64, qint64)>& progress, StoreError* error)
{
    auto server = std::make_unique<ServerMirror>(*this);
    std::unique_ptr<Database> db;
    if (!server->prepare(address, password, copyPath, emptyCollection, progress, &db, error))
        return false;
    // The current collection is closed only after prepare succeeded; from here the mirror must be
    // held before the ServerWriter is made on it.
    close();
    m_server = std::move(server);
    m_writer = std::make_unique<ServerWriter>(*this, *m_server);
    connect(m_server.get(), &ServerMirror::connectionLost, this, &Collection::serverLost);
    connect(m_server.get(), &ServerMirror::categoriesChangedElsewhere, this,
            &Collection::categoriesChangedElsewhere);
    hold(std::move(db));
    StoreError e;
    // If the server does not start, the database just held is closed again and the error reported.
    if (!m_server->start(&e)) {
        close();
        e.reportTo(error);
        return false;
    }
    Q_EMIT opened();
    return true;
}

bool Collection::canWrite() const
{
    return m_writer->canWrite();
}

QString Collection::displayName() const
{
    return m_server ? m_server->server().address().display() : QDir::toNativeSeparators(m_path);
}

bool Collection::isConnected() const
{
    const ServerConnection* conn = m_server ? m_server->server().connection() : nullptr;
    // A file always counts as connected; a server only while its connection is up.
    return !m_server || (conn && conn->isConnected());
}

bool Collection::reconnect(StoreError* error)
{
    return !m_server || m_server->reconnect(error);
}

qint64 Collection::rowVersion(qint64 id) const
{
    return m_server ? m_server->version(id) : 0;
}

void Collection::hold(std::unique_ptr<Database> db)
{
    m_db = std::move(db);
    m_path = m_db->path();
    readLookups();
    // The names are what most searches look in: their copy is read once the
    // window is up, not beside its start.
    if (TextMemory::worthHolding(*m_db)) {
        // The raw pointer is compared with m_db when the timer fires, so no copy is prepared after
        // a close or a reopen; this as context drops the timer with the Collection.
        QTimer::singleShot(NamesCopyDelayMs, this, [this, db = m_db.get()] {
            if (m_db.get() == db)
                TextMemory::of(*db).prepare(SearchIndex::columns().constFirst());
        });
    }
}

void Collection::close()
{
    if (!m_db)
        return;
    Q_EMIT aboutToClose();
    // The writer becomes a FileWriter before the mirror is reset, so no writer is left on a
    // dropped mirror; m_path stays for reopen().
    m_writer = std::make_unique<FileWriter>(*this);
    m_server.reset();
    m_db.reset();
    m_names.clear();
    m_categories.clear();
    // The dictionary keeps DictionaryTable::Columns empty texts, so dictionaryText answers empty
    // text for every column while closed.
    m_dictionary = QStringList(DictionaryTable::Columns, QString());
    Q_EMIT closed();
}

bool Collection::reopen(StoreError* error)
{
    return open(m_path, error);
}

QString Collection::attachmentFolder() const
{
    return StorePaths::attachmentFolder(m_path);
}

void Collection::readLookups()
{
    // A lookup that cannot be read stays empty; the window still opens.
    StoreError error;
    // Both reads share one error; each failure is logged on its own and the other read still runs.
    if (!readCategories(&error))
        qCWarning(lcStore) << "category names not read:" << error.description();
    if (!readDictionary(&error))
        qCWarning(lcStore) << "dictionary not read:" << error.description();
}

bool Collection::readCategories(StoreError* error)
{
    if (!m_db) {
        StoreError::notOpen().reportTo(error);
        return false;
    }
    QList<Category> rows;
    if (!CategoryTable::all(*m_db, &rows, error))
        return false;
    m_categories = rows;
    m_names.assign(rows);
    return true;
}

bool Collection::readDictionary(StoreError* error)
{
    QStringList texts;
    if (!DictionaryTable::load(*m_db, &texts, error))
        return false;
    m_dictionary = texts;
    return true;
}

bool Collection::rebuildIndex(const std::function<bool(qint64, qint64)>& progress,
                              StoreError* error)
{
    if (!m_db) {
        StoreError::notOpen().reportTo(error);
        return false;
    }
    return SearchIndex::rebuild(*m_db, progress, error);
}

void Collection::committed(const QList<qint64>& items, bool anyItem, bool categories,
                           bool dictionary)
{
    StoreError error;
    // The lookups are read again before any signal, so listeners find the new values.
    if (categories && !readCategories(&error))
        qCWarning(lcStore) << "category names not read again:" << error.description();
    if (dictionary && !readDictionary(&error))
        qCWarning(lcStore) << "dictionary not read again:" << error.description();
    if (categories)
        Q_EMIT categoriesChanged();
    if (dictionary)
        Q_EMIT dictionaryChanged();
    // Before anyone searches again.
    if (TextMemory* memory = m_db ? TextMemory::existing(*m_db) : nullptr)
        memory->noteCommitted(items, anyItem, categories);
    // anyItem wins over the list: an empty id list tells listeners to read everything.
    if (anyItem)
        Q_EMIT itemsChanged({});
    else if (!items.isEmpty())
        Q_EMIT itemsChanged(items);
}
