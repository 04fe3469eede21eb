/*
 * Carries one item save's attachment entries through its AttachmentCopier and turns each failure
 * into a line the user reads. The constructor sorts the non-empty entries into pending ones (to
 * copy) and taken ones (stored names already listed). stage copies the pending ones under one
 * progress total, name gives them stored names once the row has its id and rewrites m_entries in
 * place, and named and place read the staged copies back. m_staged links each entry index to the
 * copier's staged file, -1 when there is none.
 */
#include "store/attachments/ItemSaveFiles.h"

#include "store/model/StoreLog.h"
#include "store/model/TaskControl.h"

#include <QFileInfo>

QString ItemSaveResult::failureLine(const QString& entry)
{
    return QStringLiteral("保存附件文件“") + entry + QStringLiteral("”失败！\r\n");
}

QString ItemSaveResult::notPlacedLine(const QString& storedName, const QString& why)
{
    return QStringLiteral("附件文件“%1”已记入藏品数据，但没能放入附件文件夹：%2。"
                          "程序下次启动时会再试一次。\r\n")
        .arg(storedName, why);
}

QString ItemSaveResult::cancelledText()
{
    return QStringLiteral("已取消保存：附件文件没有复制完，藏品数据没有保存。");
}

ItemSaveFiles::ItemSaveFiles(const QString& dataPath, const ItemSave& request)
    : m_copier(dataPath, request.now.date()), m_entries(request.entries),
      m_staged(request.entries.size(), -1)
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).isEmpty())
            continue;
        // An entry is copied only when ItemSave::isPending says so and request.pending does not
        // mark it false; an index past the end of request.pending counts as true.
        if (ItemSave::isPending(m_entries.at(i)) && request.pending.value(i, true))
            m_pending.append(i);
        else
            m_taken.append(m_entries.at(i));
    }
}

bool ItemSaveFiles::stage(const ItemSave& request)
{
    // With nothing to copy, beforeCopy is not called and nothing is discarded.
    if (m_pending.isEmpty())
        return true;
    if (request.beforeCopy)
        request.beforeCopy();
    bool stopped = false;
    // work runs either through the caller's runCopies or inline with a local TaskControl; stopped
    // is captured by reference, so both paths report a stop the same way.
    auto work = [&](TaskControl& control) {
        QList<qint64> sizes;
        qint64 total = 0;
        // Sizes are measured before any copy so the total covers every pending file; a source that
        // is not a regular file counts as 0 bytes.
        for (const int i : std::as_const(m_pending)) {
            const QFileInfo source(m_entries.at(i));
            sizes.append(source.isFile() ? source.size() : 0);
            total += sizes.constLast();
        }
        control.setTotal(total);
        // base is the bytes of the files already done. With sizes 100 and 50, the second file at
        // 20 bytes shows 120 of 150.
        qint64 base = 0;
        for (qsizetype n = 0; n < m_pending.size() && !stopped; ++n) {
            const int i = m_pending.at(n);
            AttachmentStaging::Error why;
            m_staged[i] = m_copier.stage(
                m_entries.at(i),
                [&](qint64 bytes) {
                    control.setDone(base + bytes);
                    return !control.stopRequested();
                },
                &why);
            // A cancel or stop ends the loop after this file. A plain copy failure is only logged:
            // m_staged[i] stays negative, the other files go on, and name() later reports it.
            if (why.kind == AttachmentStaging::Error::Kind::Cancelled || control.stopRequested())
                stopped = true;
            else if (m_staged[i] < 0)
                qCInfo(lcStore) << "attachment not copied:" << why.description();
            // Advancing by the measured size, not the bytes copied, keeps the total reachable
            // after a failed copy.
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
    // On a stop every staged copy is discarded, so a stopped save leaves no staged file behind.
    if (stopped)
        m_copier.discard();
    return !stopped;
}

AttachmentList ItemSaveFiles::name(qint64 id, QStringList taken, QString* failures)
{
    AttachmentList fj;
    for (int i = 0; i < m_entries.size(); ++i) {
        QString& entry = m_entries[i];
        if (entry.isEmpty())
            continue;
        if (!m_pending.contains(i)) {
            fj.append(entry);
            continue;
        }
        // taken grows with each name given, so two files of one save cannot get the same stored
        // name.
        const QString stored =
            m_staged.at(i) >= 0 ? m_copier.name(m_staged.at(i), id, taken) : QString();
        // An entry with no staged file or no name is left out of the list and reported; the entry
        // keeps its source path.
        if (stored.isEmpty()) {
            *failures += ItemSaveResult::failureLine(entry);
            continue;
        }
        taken.append(stored);
        // named() relies on this rewrite: a pending entry that no longer reads as pending was
        // named.
        entry = stored;
        fj.append(stored);
    }
    return fj;
}

QList<QPair<QString, QString>> ItemSaveFiles::named() const
{
    QList<QPair<QString, QString>> files;
    // Only entries that staged and were renamed; an entry still reading as pending was not named
    // and is skipped.
    for (const int i : m_pending)
        if (m_staged.at(i) >= 0 && !ItemSave::isPending(m_entries.at(i)))
            files.append({m_entries.at(i), m_copier.stagedPath(m_staged.at(i))});
    return files;
}

QString ItemSaveFiles::place()
{
    QString failures;
    // Only placements with an error become lines; an empty result means every file was placed.
    for (const AttachmentStaging::Placement& p : m_copier.place())
        if (p.error.isError())
            failures += ItemSaveResult::notPlacedLine(p.storedName, p.error.description());
    return failures;
}
