#include "editing/ItemSaver.h"
#include "editing/EditingLog.h"

#include "common/TaskControl.h"
#include "store/AttachmentCopier.h"
#include "store/AttachmentList.h"
#include "store/Collection.h"
#include "store/CollectionWrite.h"
#include "store/ItemTable.h"
#include "store/ServerMirror.h"
#include "store/StoreError.h"

#include <QFileInfo>

QString ItemSaver::failureLine(const QString& entry)
{
    return QStringLiteral("保存附件文件“") + entry + QStringLiteral("”失败！\r\n");
}

QString ItemSaver::notPlacedLine(const QString& storedName, const QString& why)
{
    return QStringLiteral("附件文件“%1”已记入藏品数据，但没能放入附件文件夹：%2。"
                          "程序下次启动时会再试一次。\r\n")
        .arg(storedName, why);
}

namespace {

// The list the item is stored with: the entries it keeps, and the pending
// ones under the names their staged files get (the entries then read so);
// a file that gets no name is told in *failures.
AttachmentList storedList(QStringList& entries, const QList<int>& pending, const QList<int>& staged,
                          AttachmentCopier& copier, qint64 id, QStringList& taken,
                          QString* failures)
{
    AttachmentList fj;
    for (int i = 0; i < entries.size(); ++i) {
        QString& entry = entries[i];
        if (entry.isEmpty())
            continue;
        if (!pending.contains(i)) {
            fj.append(entry);
            continue;
        }
        const QString stored = staged.at(i) >= 0 ? copier.name(staged.at(i), id, taken) : QString();
        if (stored.isEmpty()) {
            *failures += ItemSaver::failureLine(entry);
            continue;
        }
        taken.append(stored);
        entry = stored;
        fj.append(stored);
    }
    return fj;
}

} // namespace

QString ItemSaver::cancelledText()
{
    return QStringLiteral("已取消保存：附件文件没有复制完，藏品数据没有保存。");
}

// On a server the row, the new files and the list naming them commit there
// together; the staged copies are then placed in the working copy's folder,
// so the copy need not fetch them back.
ItemSaver::Result ItemSaver::saveOnServer(ServerMirror& server, const Request& request,
                                          QStringList entries, const QList<int>& pending,
                                          const QList<int>& staged, AttachmentCopier& copier)
{
    Result result;
    Item item = request.item;
    const QString now = Item::dateText(request.now);
    if (request.adding)
        item.ad = now;
    item.ud = now;
    item.del = 0;
    QStringList taken;
    for (int i = 0; i < entries.size(); ++i)
        if (!entries.at(i).isEmpty() && !pending.contains(i))
            taken.append(entries.at(i));
    ServerCollection::ItemWrite write;
    write.adding = request.adding;
    write.version = request.version;
    QString fjText;
    const auto listed = [&](qint64 id) {
        const AttachmentList fj =
            storedList(entries, pending, staged, copier, id, taken, &result.failures);
        fjText = fj.text();
        return fj;
    };
    if (pending.isEmpty()) {
        item.fj = listed(item.id).text();
    } else {
        write.attach = [&](qint64 id, QString* fj, QList<QPair<QString, QString>>* files,
                           StoreError*) {
            *fj = listed(id).text();
            for (int i = 0; i < entries.size(); ++i)
                if (pending.contains(i) && staged.at(i) >= 0 && !ItemSaver::isPending(entries[i]))
                    files->append({entries[i], copier.stagedPath(staged.at(i))});
            return true;
        };
    }
    write.item = item;
    const auto place = [&](qint64 id) {
        AttachmentStaging::Error why;
        if (pending.isEmpty() || !copier.prepare(id, &why))
            return; // the copy fetches them from the server
        for (const AttachmentStaging::Placement& p : copier.place())
            if (p.error.isError())
                qCInfo(lcEditing) << "attachment left to the server copy:" << p.storedName;
    };
    qint64 id = 0;
    StoreError error;
    if (!server.writeItem(write, place, &id, &error)) {
        result.conflict = error.isConflict();
        result.deletedMeanwhile = !request.adding && error.isRowDeleted();
        result.error = error.description();
        return result;
    }
    result.ok = true;
    result.id = id;
    result.fj = fjText;
    result.entries = entries;
    return result;
}

// The order keeps a kill at any moment harmless:
// 1. the new files are copied into the save's staging folder, before any row
//    is touched (a long copy holds no lock and may be stopped);
// 2. one transaction writes the row, whose id names the files, and the list
//    of staged files and their names reaches the disk;
// 3. fj is written and the transaction committed;
// 4. only then are the files moved into their month folders.
// A kill before 3 leaves staged files that no item names: the next start
// removes them. A kill after 3 leaves a list whose item names them: the next
// start finishes the moves. A failure before 3 removes the staged files.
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

    QStringList entries = request.entries;
    QList<int> pending; // entries to copy
    QStringList taken;  // stored names already listed
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).isEmpty())
            continue;
        if (isPending(entries.at(i)) && request.pending.value(i, true))
            pending.append(i);
        else
            taken.append(entries.at(i));
    }

    // 1
    AttachmentCopier copier(collection.path(), request.now.date());
    QList<int> staged(entries.size(), -1);
    bool stopped = false;
    if (!pending.isEmpty()) {
        if (beforeCopy)
            beforeCopy();
        auto work = [&](TaskControl& control) {
            QList<qint64> sizes;
            qint64 total = 0;
            for (const int i : std::as_const(pending)) {
                const QFileInfo source(entries.at(i));
                sizes.append(source.isFile() ? source.size() : 0);
                total += sizes.constLast();
            }
            control.setTotal(total);
            qint64 base = 0;
            for (qsizetype n = 0; n < pending.size() && !stopped; ++n) {
                const int i = pending.at(n);
                AttachmentStaging::Error why;
                staged[i] = copier.stage(
                    entries.at(i),
                    [&](qint64 bytes) {
                        control.setDone(base + bytes);
                        return !control.stopRequested();
                    },
                    &why);
                if (why.kind == AttachmentStaging::Error::Kind::Cancelled ||
                    control.stopRequested())
                    stopped = true;
                else if (staged[i] < 0)
                    qCInfo(lcEditing) << "attachment not copied:" << why.description();
                base += sizes.at(n);
                control.setDone(base);
            }
        };
        if (request.runCopies) {
            if (!request.runCopies(work))
                stopped = true;
        } else {
            TaskControl control;
            work(control);
        }
    }
    if (stopped) {
        copier.discard();
        result.cancelled = true;
        return fail(cancelledText());
    }

    if (ServerMirror* server = collection.server())
        return saveOnServer(*server, request, entries, pending, staged, copier);

    // 2
    CollectionWrite transaction(collection);
    if (!transaction.isActive())
        return fail(transaction.error().description());
    Database& db = transaction.db();

    // Another program's change since the edit began is not overwritten unasked.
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
    item.fj = QStringLiteral("|"); // written with the names below
    qint64 id = item.id;
    if (!request.adding) {
        // Names the stored list still holds stay its own, even with their files gone.
        Item stored;
        if (ItemTable::load(db, id, &stored, nullptr))
            taken += stored.attachments();
    }
    if (request.adding ? !ItemTable::insert(db, item, &id, &error)
                       : !ItemTable::update(db, item, &error))
        return fail(error.description());

    const AttachmentList fj =
        storedList(entries, pending, staged, copier, id, taken, &result.failures);
    AttachmentStaging::Error prepareError;
    if (!copier.prepare(id, &prepareError))
        return fail(prepareError.description());

    // 3
    transaction.itemChanged(id);
    if (!ItemTable::setAttachments(db, id, fj.text(), &error) || !transaction.commit(&error))
        return fail(error.description());

    // 4
    for (const AttachmentStaging::Placement& p : copier.place()) {
        if (p.error.isError())
            result.failures += notPlacedLine(p.storedName, p.error.description());
    }
    result.ok = true;
    result.id = id;
    result.fj = fj.text();
    result.entries = entries;
    return result;
}
