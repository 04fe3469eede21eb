#include "editing/ItemSaver.h"
#include "editing/EditingLog.h"

#include "editing/AttachmentCopier.h"
#include "store/AttachmentList.h"
#include "store/Collection.h"
#include "store/CollectionWrite.h"
#include "store/ItemTable.h"
#include "store/StoreError.h"

QString ItemSaver::failureLine(const QString& entry)
{
    return QStringLiteral("保存附件文件“") + entry + QStringLiteral("”失败！\r\n");
}

ItemSaver::Result ItemSaver::save(Collection& collection, const Request& request,
                                  const std::function<void()>& beforeCopy)
{
    Result result;
    StoreError error;
    auto fail = [&result](const QString& description) {
        result.ok = false;
        result.error = description;
        return result;
    };

    CollectionWrite transaction(collection);
    if (!transaction.isActive())
        return fail(transaction.error().description());
    Database& db = transaction.db();

    if (!request.adding && request.original && !request.overwrite) {
        bool same = false;
        if (!ItemTable::unchangedSince(db, *request.original, &same, &error))
            return fail(error.description());
        if (!same) {
            result.changedMeanwhile = true;
            return fail(QString());
        }
    }

    Item item = request.item;
    const QString now = Item::dateText(request.now);
    if (request.adding)
        item.ad = now;
    item.ud = now;
    item.del = 0;
    item.fj = QStringLiteral("|"); // written with the copies below
    qint64 id = item.id;
    if (request.adding ? !ItemTable::insert(db, item, &id, &error)
                       : !ItemTable::update(db, item, &error))
        return fail(error.description());

    // The new row's id names the copies, so they are made inside the transaction.
    AttachmentCopier copier(collection.path(), request.now.date(), id);
    AttachmentList fj;
    QStringList entries = request.entries;
    for (int i = 0; i < entries.size(); ++i) {
        QString& entry = entries[i];
        if (entry.isEmpty())
            continue;
        const bool pending = isPending(entry) && request.pending.value(i, true);
        if (!pending) {
            fj.append(entry);
            continue;
        }
        if (beforeCopy)
            beforeCopy();
        QString stored;
        QString copyError;
        if (copier.copy(entry, &stored, &copyError)) {
            entry = stored;
            fj.append(stored);
        } else {
            qCInfo(lcEditing) << "attachment not copied:" << entry << copyError;
            result.failures += failureLine(entry);
        }
    }

    QString flushError;
    if (!copier.flush(&flushError)) {
        copier.removeCopies();
        return fail(flushError);
    }
    transaction.itemChanged(id);
    if (!ItemTable::setAttachments(db, id, fj.text(), &error) || !transaction.commit(&error)) {
        copier.removeCopies();
        return fail(error.description());
    }
    result.ok = true;
    result.id = id;
    result.fj = fj.text();
    result.entries = entries;
    return result;
}
