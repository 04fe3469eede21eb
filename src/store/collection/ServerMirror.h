#pragma once

#include "store/model/StoreError.h"
#include "store/server/ServerAddress.h"
#include "store/server/ServerCollection.h"

#include <QObject>

#include <functional>
#include <memory>

class Collection;
class Database;

// A collection on a server as the window works with it: a working copy in a
// file of its own, which everything that reads reads as it reads any
// collection, kept in step with the server. What this client or another
// commits reaches the copy within a second (the server's notices); a write
// goes to the server first, with the version its edit began from, and into
// the copy only as the server then holds it. So the server stays the one
// truth, and searches, statistics and views run at the file's speed.
//
// The copy records the server's version of every item beside it, so opening
// again fetches only what changed while away.
class ServerMirror : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    explicit ServerMirror(Collection& copy, QObject* parent = nullptr);
    ~ServerMirror() override;

    // Connects, and makes the working copy at copyPath from the server (or
    // keeps the one there when it is a copy of this collection); *db the
    // copy, open, for the collection to adopt.
    bool prepare(const ServerAddress& address, const QString& password, const QString& copyPath,
                 const QString& emptyCollection, const Progress& progress,
                 std::unique_ptr<Database>* db, StoreError* error);
    // Once the collection holds the copy: fetches what changed since it was
    // last in step, then follows the server's notices.
    bool start(StoreError* error);

    ServerCollection& server() { return *m_server; }
    bool canWrite() const { return m_server->canWrite(); }
    // The server's version of the item as the copy holds it; 0 unknown.
    qint64 version(qint64 id) const;

    // Reads these items from the server into the copy (ids empty: whatever
    // differs), with the files their attachment lists name.
    bool pull(const QList<qint64>& ids, StoreError* error);

    // Writes an item on the server; afterCommit runs once the server holds
    // it, before the copy takes it.
    bool writeItem(const ServerCollection::ItemWrite& write,
                   const std::function<void(qint64 id)>& afterCommit, qint64* id,
                   StoreError* error);
    bool removeItem(qint64 id, StoreError* error);
    // Around a bulk write of this client on the server's connection (an
    // import): other clients' notices wait meanwhile; at the end the copy
    // takes the items written and, when made, the categories, then what the
    // others changed.
    void hold();
    bool release(const QList<qint64>& written, bool categories, StoreError* error);
    bool reconnect(StoreError* error);

Q_SIGNALS:
    void connectionLost();
    // Another client changed the categories; the copy holds them already.
    void categoriesChangedElsewhere();

private:
    bool catchUp(StoreError* error);
    bool fetch(const QList<qint64>& ids, StoreError* error);
    void serverItemsChanged(const QList<qint64>& ids);
    void serverCategoriesChanged();
    void serverDictionaryChanged();
    bool writeCategories(StoreError* error);
    bool writeDictionary(StoreError* error);
    QString identity(StoreError* error);

    Collection& m_copy;
    ServerCollection* m_server = nullptr;
    bool m_started = false;
    // The server keeps a change counter (collections uploaded since it was made).
    bool m_hasCounter = false;
    // ... and a change number on every item, with the deleted ones' beside.
    bool m_hasLog = false;
    // Own writes are taken into the copy by the writer, in its order.
    bool m_holding = false;
};
