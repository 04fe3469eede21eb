#pragma once

#include "store/Category.h"
#include "store/Item.h"
#include "store/StoreError.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Where an import writes: the collection file or a server. Everything from
// begin() to commit() is one transaction, so an import that stops or fails
// leaves no row and no category behind.
class ImportTarget {
public:
    virtual ~ImportTarget() = default;

    virtual bool begin(StoreError* error) = 0;
    // Read inside the transaction: another program may have changed them.
    virtual bool categories(QList<Category>* out, StoreError* error) = 0;
    virtual bool addCategory(const QString& name, qint64 fis1, qint64 fis2, qint64* id,
                             StoreError* error) = 0;
    // Of each number, the first live item with it; numbers no item has are left out.
    virtual bool findByNumbers(const QStringList& numbers, QHash<QString, qint64>* found,
                               StoreError* error) = 0;
    virtual bool load(qint64 id, Item* out, StoreError* error) = 0;
    virtual bool update(const Item& item, StoreError* error) = 0;
    virtual bool insert(const Item& item, qint64* id, StoreError* error) = 0;
    // The item's attachment list and the new files it names (stored name,
    // the file holding its bytes).
    virtual bool setAttachments(qint64 id, const QString& fj,
                                const QList<QPair<QString, QString>>& files, StoreError* error) = 0;
    // The work left before the commit (the search index on a file); progress
    // answering false stops it with Kind::Interrupted.
    virtual bool finish(const std::function<bool()>& progress, StoreError* error) = 0;
    virtual bool commit(StoreError* error) = 0;
    virtual void rollback() = 0;
};
