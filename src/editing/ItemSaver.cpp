#include "editing/ItemSaver.h"
#include "editing/EditingLog.h"

#include "editing/AttachmentCopier.h"
#include "store/ItemTable.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

QString ItemSaver::failureLine(const QString& entry)
{
    return QStringLiteral("保存附件文件“") + entry + QStringLiteral("”失败！\r\n");
}

ItemSaver::Result ItemSaver::save(Database& db, const Request& request,
                                  const std::function<void()>& beforeCopy)
{
    Result result;
    StoreError error;
    auto fail = [&result](const QString& description) {
        result.ok = false;
        result.error = description;
        return result;
    };

    Transaction transaction(db);
    if (!transaction.isActive())
        return fail(transaction.error().description());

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
    AttachmentCopier copier(request.dataPath, request.now.date(), id);
    QString fj = QStringLiteral("|");
    QStringList entries = request.entries;
    for (int i = 0; i < entries.size(); ++i) {
        QString& entry = entries[i];
        if (entry.isEmpty())
            continue;
        const bool pending = isPending(entry) && request.pending.value(i, true);
        if (!pending) {
            fj += entry + QLatin1Char('|');
            continue;
        }
        if (beforeCopy)
            beforeCopy();
        QString stored;
        QString copyError;
        if (copier.copy(entry, &stored, &copyError)) {
            entry = stored;
            fj += stored + QLatin1Char('|');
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
    if (!ItemTable::setAttachments(db, id, fj, &error) || !transaction.commit(&error)) {
        copier.removeCopies();
        return fail(error.description());
    }
    result.ok = true;
    result.id = id;
    result.fj = fj;
    result.entries = entries;
    return result;
}
