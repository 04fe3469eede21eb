#pragma once

#include "store/model/Category.h"
#include "store/model/CategoryNames.h"
#include "store/model/Item.h"
#include "store/model/StoreError.h"
#include "store/server/ServerAddress.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class ServerConnection;
class ServerWatch;

// A collection on a server: the same tables, lookups and change signals as
// the file's collection, for several cataloguers at once. Every item,
// category and dictionary row carries a version; a write names the version
// its edit began from and is refused (Kind::Conflict) when another client
// changed or deleted the row since, so nothing is overwritten silently.
// What other clients commit arrives through a ServerWatch and is announced
// with the same signals as this client's own writes.
class ServerCollection : public QObject {
    Q_OBJECT
public:
    explicit ServerCollection(QObject* parent = nullptr);
    ~ServerCollection() override;

    // Connects, checks the schema and reads the lookups; with watch, starts
    // listening for other clients' changes.
    bool open(const ServerAddress& address, const QString& password, StoreError* error,
              bool watch = true);
    void close();
    // After a lost connection: connects again with the same address and password.
    bool reconnect(StoreError* error);
    bool isOpen() const { return m_conn != nullptr; }
    ServerConnection* connection() const { return m_conn.get(); }
    const ServerAddress& address() const { return m_address; }
    // The server role may write items (read when the collection opened).
    bool canWrite() const { return m_canWrite; }

    const CategoryNames& categoryNames() const { return m_names; }
    const QList<Category>& categories() const { return m_categories; }
    // Each category's version, by id.
    qint64 categoryVersion(qint64 id) const { return m_categoryVersions.value(id); }
    const QStringList& dictionary() const { return m_dictionary; }
    bool readCategories(StoreError* error);
    bool readDictionary(StoreError* error);

    // Items. version: the row's version when it was read.
    bool load(qint64 id, Item* out, qint64* version, StoreError* error);
    bool add(const Item& item, qint64* newId, qint64* version, StoreError* error);
    // Writes every field of item (not del) if the row still has version;
    // *newVersion the version now stored.
    bool save(const Item& item, qint64 version, qint64* newVersion, StoreError* error);
    // An item with the files its attachment list names, in one transaction.
    struct ItemWrite {
        Item item; // every column; id when modifying
        bool adding = true;
        qint64 version = 0; // modifying: the row's version when the edit began
        // Once the row has its id: the attachment list to store and the
        // files to upload (stored name, local path). Unset: fj as in item.
        std::function<bool(qint64 id, QString* fj, QList<QPair<QString, QString>>* files,
                           StoreError* error)>
            attach;
    };
    bool writeItem(const ItemWrite& write, qint64* id, qint64* version, StoreError* error);
    // The columns an item is written with, in order (id, del and version are the server's).
    static const QStringList& itemColumns();
    // One row on conn, in the caller's transaction, announced to nobody (a
    // bulk write such as an import); as load, add and save.
    static bool loadItem(ServerConnection& conn, qint64 id, Item* out, qint64* version,
                         StoreError* error);
    static bool insertItem(ServerConnection& conn, const Item& item, qint64* newId, qint64* version,
                           StoreError* error);
    static bool updateItem(ServerConnection& conn, const Item& item, qint64 version,
                           qint64* newVersion, StoreError* error);
    // Deletes the item and its attachments if the row still has version.
    bool remove(qint64 id, qint64 version, StoreError* error);
    // Drops one attachment from the item's list (now fj) and deletes the
    // file, in one transaction, if the row still has version.
    bool removeAttachment(qint64 id, qint64 version, const QString& storedName, const QString& fj,
                          qint64* newVersion, StoreError* error);

    // Categories.
    bool addCategory(const QString& name, qint64 fis1, qint64 fis2, qint64* newId,
                     StoreError* error);
    bool renameCategory(qint64 id, qint64 version, const QString& name, StoreError* error);
    // Only a category without subcategories and items.
    bool removeCategory(qint64 id, qint64 version, StoreError* error);
    // Puts the siblings under (fis1, fis2) in this order; refused as a
    // conflict when the siblings are no longer exactly these.
    bool reorderCategories(qint64 fis1, qint64 fis2, const QList<qint64>& orderedIds,
                           StoreError* error);

    // While this client's bulk write (an import) holds the connection, other
    // clients' notices wait, so that nothing reads inside its transaction;
    // they are acted on when the hold ends.
    void holdNotices(bool hold);

    // Writes one dictionary text if the row still has the version read with it.
    qint64 dictionaryVersion() const { return m_dictionaryVersion; }
    bool writeDictionary(int column, const QString& text, StoreError* error);

Q_SIGNALS:
    void opened();
    void aboutToClose();
    void closed();
    // By this client or another; ids empty when any may have changed.
    void itemsChanged(const QList<qint64>& ids);
    void categoriesChanged();
    void dictionaryChanged();
    // After categoriesChanged, when another client made the change.
    void categoriesChangedElsewhere();
    // The connection is gone; reconnect() when the user asks.
    void connectionLost();

private:
    bool notOpen(StoreError* error) const;
    void failed(const StoreError& error);
    // failed(), then the error to the caller; false.
    bool fail(const StoreError& failure, StoreError* error);
    // Runs body in a serializable transaction and reads the categories again after it.
    bool writeCategories(const std::function<bool(StoreError*)>& body, StoreError* error);
    void otherItems(const QList<qint64>& ids);
    void otherCategories();
    void otherDictionary();

    std::unique_ptr<ServerConnection> m_conn;
    ServerWatch* m_watch = nullptr;
    ServerAddress m_address;
    QString m_password;
    bool m_canWrite = false;
    CategoryNames m_names;
    QList<Category> m_categories;
    QHash<qint64, qint64> m_categoryVersions;
    QStringList m_dictionary;
    qint64 m_dictionaryId = 0;
    qint64 m_dictionaryVersion = 0;
    // Other clients' notices while a bulk write holds the connection.
    struct Held {
        QList<qint64> items;
        bool anyItem = false;
        bool categories = false;
        bool dictionary = false;
    };
    bool m_held = false;
    Held m_heldNotices;
};
