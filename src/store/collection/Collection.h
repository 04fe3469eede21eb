#pragma once

#include "store/database/Database.h"
#include "store/model/Category.h"
#include "store/model/CategoryNames.h"
#include "store/model/StoreError.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class CollectionWriter;
class ServerAddress;
class ServerMirror;

// The open collection: its database, its attachment folder and the lookups
// read from it (category names, every category, the dictionary texts).
// Every write goes through writer(), the same for a file and a server; what
// changed is announced once the write has committed, never after a rollback.
class Collection : public QObject {
    Q_OBJECT
public:
    explicit Collection(QObject* parent = nullptr);

    // A large collection's copy of the names (for the search) is read this
    // long after it opens.
    static constexpr int NamesCopyDelayMs = 1500;

    ~Collection() override;

    // Opens path and reads the lookups. On failure the collection open
    // before (if any) stays open and unchanged.
    bool open(const QString& path, StoreError* error, const Database::Progress& progress = {});
    // Opens the collection on a server through its working copy at copyPath
    // (made from emptyCollection when there is none): path() is then the
    // copy's, and every write goes through server(). On failure the
    // collection open before (if any) stays open.
    bool openServer(const ServerAddress& address, const QString& password, const QString& copyPath,
                    const QString& emptyCollection,
                    const std::function<bool(qint64, qint64)>& progress, StoreError* error);
    // The server behind the working copy; nullptr for a file. Only the
    // store's own parts reach for it: everything else writes through writer().
    ServerMirror* server() const { return m_server.get(); }
    // Every write to the collection, whether a file or on a server.
    CollectionWriter& writer() const { return *m_writer; }
    // Whether items may be written: a server asks the role's rights.
    bool canWrite() const;

    // Plain facts for the window.
    // Shared on a server: its roles, not the local password, decide who writes.
    bool isShared() const { return m_server != nullptr; }
    // The server's address as the user reads it; the file's path for a file.
    QString displayName() const;
    // A file is backed up by copying it; a server's collection by the server.
    bool keepsOwnBackups() const { return !isShared(); }
    // False only while the connection to a server is lost.
    bool isConnected() const;
    // After a lost connection: connects to the server again.
    bool reconnect(StoreError* error);
    // The server's version of an item as the copy holds it; 0 for a file.
    qint64 rowVersion(qint64 id) const;
    // Takes a database opened (and checked) by the caller.
    void adopt(std::unique_ptr<Database> db);
    // Closes the database; the path stays, so the same file can be reopened.
    void close();
    // Opens the file of path() again.
    bool reopen(StoreError* error);

    bool isOpen() const { return m_db != nullptr; }
    // The open database, nullptr when none is open.
    Database* database() const { return m_db.get(); }
    // The database file of the collection (also while it is closed).
    const QString& path() const { return m_path; }
    // Names the file before it is opened, for the messages of a failed start.
    void setPath(const QString& path) { m_path = path; }
    QString attachmentFolder() const;

    const CategoryNames& categoryNames() const { return m_names; }
    const QList<Category>& categories() const { return m_categories; }
    const QStringList& dictionary() const { return m_dictionary; }
    QString dictionaryText(int column) const { return m_dictionary.value(column); }

    // Reads the categories again (another program may have changed them).
    bool readCategories(StoreError* error);
    // Makes the search index anew; changes no item.
    // progress returns false to stop; the index stays as it was.
    bool rebuildIndex(const std::function<bool(qint64, qint64)>& progress, StoreError* error);

Q_SIGNALS:
    void opened();
    // The database is about to close: drop whatever reads from it.
    void aboutToClose();
    void closed();
    // Items were written (ids; empty when any may have changed).
    void itemsChanged(const QList<qint64>& ids);
    void categoriesChanged();
    void dictionaryChanged();
    // The server of the collection can no longer be reached.
    void serverLost();
    // After categoriesChanged, when another cataloguer changed them on the server.
    void categoriesChangedElsewhere();

private:
    friend class CollectionWrite;
    // Called by a CollectionWrite after its commit.
    void committed(const QList<qint64>& items, bool anyItem, bool categories, bool dictionary);
    void readLookups();
    // Holds db as the open database (nothing announced yet).
    void hold(std::unique_ptr<Database> db);
    bool readDictionary(StoreError* error);

    std::unique_ptr<ServerMirror> m_server;
    std::unique_ptr<CollectionWriter> m_writer;
    std::unique_ptr<Database> m_db;
    QString m_path;
    CategoryNames m_names;
    QList<Category> m_categories;
    QStringList m_dictionary;
};
