#pragma once

#include "store/attachments/ImportTarget.h"

#include <QHash>

class ServerConnection;

// An import into a collection on a server, in one transaction on conn.
// Categories are locked against other writers for its length, so that no
// one makes the same category beside it or deletes one its rows go under;
// an item it updates must still have the version it was read with.
class ServerImport : public ImportTarget {
public:
    // The files are staged beside attachmentBase on their way up.
    ServerImport(ServerConnection& conn, const QString& attachmentBase);
    ~ServerImport() override;

    bool begin(StoreError* error) override;
    bool categories(QList<Category>* out, StoreError* error) override;
    // A sibling of that name made meanwhile by another is taken, not doubled.
    bool addCategory(const QString& name, qint64 fis1, qint64 fis2, qint64* id,
                     StoreError* error) override;
    bool findByNumbers(const QStringList& numbers, QHash<QString, qint64>* found,
                       StoreError* error) override;
    bool load(qint64 id, Item* out, StoreError* error) override;
    bool update(const Item& item, StoreError* error) override;
    bool insert(const Item& item, qint64* id, StoreError* error) override;
    bool finish(const std::function<bool()>& progress, StoreError* error) override;

    // After the commit: the items written, and whether categories were made.
    const QList<qint64>& writtenIds() const { return m_written; }
    bool madeCategories() const { return m_madeCategories; }

protected:
    // The files are uploaded in the transaction.
    bool setAttachments(qint64 id, const QString& fj, const QList<QPair<QString, QString>>& files,
                        StoreError* error) override;
    bool commitRows(StoreError* error) override;
    void rollbackRows() override;

private:
    static constexpr int RowsPerInsert = 500;
    // Sends the rows inserted and not yet sent.
    bool flush(StoreError* error);

    ServerConnection& m_conn;
    QList<Item> m_pending;            // inserted, not yet sent
    QList<qint64> m_freeIds;          // drawn from the sequence, not yet given
    QHash<qint64, qint64> m_versions; // rows loaded to be updated: the version read
    QList<qint64> m_written;
    bool m_madeCategories = false;
};
