/*
 * Adds files to imported items in two phases. attach() stages each file through its own copier,
 * names it against the names already taken, prepares the copier and writes the item's attachment
 * list. The copier is then held until the rows are decided. commit() commits the rows before it
 * places any copier's files and reports files that could not be placed. rollback() drops the rows
 * and every held copier.
 */
#include "store/attachments/ImportTarget.h"

#include "store/attachments/AttachmentCopier.h"
#include "store/model/AttachmentList.h"

ImportTarget::ImportTarget(const QString& attachmentBase) : m_attachmentBase(attachmentBase) {}

ImportTarget::~ImportTarget() = default;

ImportTarget::Attached ImportTarget::attach(qint64 id, QStringList taken, const QStringList& files,
                                            const QDate& date,
                                            const std::function<bool()>& keepGoing, QString* why)
{
    // Starts from the item's existing list and grows with each new stored name.
    AttachmentList fj(taken);
    QList<QPair<QString, QString>> named;
    auto copier = std::make_unique<AttachmentCopier>(m_attachmentBase, date);
    for (const QString& file : files) {
        AttachmentStaging::Error error;
        const int staged = copier->stage(
            file, [&](qint64) { return keepGoing(); }, &error);
        // Checked before the index, so a stop requested through keepGoing returns Stopped rather
        // than Failed.
        if (error.kind == AttachmentStaging::Error::Kind::Cancelled)
            return Attached::Stopped;
        if (staged < 0) {
            *why = QStringLiteral("复制附件文件时出现错误：") + error.description();
            return Attached::Failed;
        }
        const QString stored = copier->name(staged, id, taken);
        if (stored.isEmpty()) {
            *why = QStringLiteral("附件文件没有可用的名称：%1").arg(file);
            return Attached::Failed;
        }
        // Added to taken so that the next file's name avoids this one.
        taken.append(stored);
        fj.append(stored);
        named.append({stored, copier->stagedPath(staged)});
    }
    AttachmentStaging::Error prepareError;
    if (!copier->prepare(id, &prepareError)) {
        *why = QStringLiteral("复制附件文件时出现错误：") + prepareError.description();
        return Attached::Failed;
    }
    // Held only after prepare succeeds. A later failure of setAttachments leaves it held until
    // commit or rollback.
    m_copiers.push_back(std::move(copier));
    StoreError error;
    if (!setAttachments(id, fj.text(), named, &error)) {
        *why = QStringLiteral("写入附件列表时出现错误：") + error.description();
        return Attached::Failed;
    }
    return Attached::Done;
}

// If the rows fail to commit, false is returned and no file is placed. Files that cannot be placed
// do not fail the commit; each adds a "name：reason" line to notPlaced.
bool ImportTarget::commit(QStringList* notPlaced, StoreError* error)
{
    if (!commitRows(error))
        return false;
    for (const auto& copier : m_copiers)
        for (const AttachmentStaging::Placement& p : copier->place())
            if (p.error.isError() && notPlaced)
                notPlaced->append(
                    QStringLiteral("%1：%2\n").arg(p.storedName, p.error.description()));
    m_copiers.clear();
    committed();
    return true;
}

void ImportTarget::rollback()
{
    rollbackRows();
    m_copiers.clear();
}
