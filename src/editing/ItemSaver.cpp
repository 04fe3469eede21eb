#include "editing/ItemSaver.h"
#include "editing/EditingLog.h"

#include "editing/AttachmentCopier.h"
#include "store/Database.h"

QString ItemSaver::failureLine(const QString& entry)
{
    return QStringLiteral("保存附件文件“") + entry + QStringLiteral("”失败！\r\n");
}

QString ItemSaver::dateText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

ItemSaver::Result ItemSaver::save(Database& db, const Request& request,
                                  const std::function<void()>& beforeCopy)
{
    Result result;
    const QString now = dateText(request.now);
    auto fail = [&db, &result](const QString& error) {
        ItemWrites::rollback(db);
        result.ok = false;
        result.error = error;
        return result;
    };

    QString error;
    if (!ItemWrites::begin(db, &error))
        return fail(error);
    qint64 id = request.editId;
    if (request.adding ? !ItemWrites::insert(db, request.values, now, &id, &error)
                       : !ItemWrites::update(db, id, request.values, now, &error))
        return fail(error);

    // The new row's id names the copies, so they are made inside the transaction.
    AttachmentCopier copier(request.dataPath, request.now.date(), id);
    QString fj = QStringLiteral("|");
    QStringList entries = request.entries;
    for (QString& entry : entries) {
        if (entry.isEmpty())
            continue;
        if (!isPending(entry)) {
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

    if (!copier.flush(&error) || !ItemWrites::setAttachments(db, id, fj, &error) ||
        !ItemWrites::commit(db, &error)) {
        copier.removeCopies();
        return fail(error);
    }
    result.ok = true;
    result.id = id;
    result.fj = fj;
    result.entries = entries;
    return result;
}
