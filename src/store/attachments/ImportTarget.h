#pragma once

#include "store/model/Category.h"
#include "store/model/Item.h"
#include "store/model/StoreError.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class AttachmentCopier;

// Where an import writes: the collection file or a server. Everything from
// begin() to commit() is one transaction, so an import that stops or fails
// leaves no row, no category and no file behind. The attachment files of a
// row are staged beside the collection (attachmentBase names it), listed
// with the row, and placed in the attachment folder after the commit.
class ImportTarget {
public:
    explicit ImportTarget(const QString& attachmentBase);
    virtual ~ImportTarget();
    ImportTarget(const ImportTarget&) = delete;
    ImportTarget& operator=(const ImportTarget&) = delete;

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

    enum class Attached { Done, Stopped, Failed };
    // Stages the files, names them for item id after the names it already
    // lists (taken), and writes its list. keepGoing answering false stops;
    // Failed says why in *why, as the user reads it.
    Attached attach(qint64 id, QStringList taken, const QStringList& files, const QDate& date,
                    const std::function<bool()>& keepGoing, QString* why);

    // The work left before the commit (the search index on a file); progress
    // answering false stops it with Kind::Interrupted.
    virtual bool finish(const std::function<bool()>& progress, StoreError* error) = 0;
    // Commits, then places the files: one line in *notPlaced per file that
    // stayed staged ("name：why\n").
    bool commit(QStringList* notPlaced, StoreError* error);
    void rollback();

protected:
    // The item's attachment list and the new files it names (stored name,
    // the file holding its bytes).
    virtual bool setAttachments(qint64 id, const QString& fj,
                                const QList<QPair<QString, QString>>& files, StoreError* error) = 0;
    virtual bool commitRows(StoreError* error) = 0;
    virtual void rollbackRows() = 0;
    // Once the rows are committed and the files placed.
    virtual void committed() {}

private:
    QString m_attachmentBase;
    // Each row's files stay staged until the commit; rolled back, they go.
    std::vector<std::unique_ptr<AttachmentCopier>> m_copiers;
};
