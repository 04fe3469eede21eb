/*
 * Runs AttachmentStaging's sweep over the collection's attachment folder and logs how many
 * attachments it placed. Every path it could not clear is listed, one per line, in a single
 * warning.
 */
#include "attachments/StagingSweep.h"
#include "attachments/AttachmentsLog.h"

#include "common/Messages.h"
#include "store/attachments/AttachmentStaging.h"
#include "store/attachments/StorePaths.h"

namespace StagingSweep {

void atStart(Database& db, const QString& dataPath, const Messages& messages)
{
    const AttachmentStaging::SweepResult result =
        AttachmentStaging::sweep(db, StorePaths::attachmentFolder(dataPath));
    if (result.placed > 0)
        qCInfo(lcAttachments) << result.placed << "attachments of an interrupted save placed";
    // When nothing was left behind, the user sees nothing.
    if (result.leftBehind.isEmpty())
        return;
    messages.show(QStringLiteral("上次未完成的藏品数据保存留下的附件文件无法整理，"
                                 "它们仍在以下位置，程序下次启动时会再试一次：\r\n") +
                      result.leftBehind.join(QStringLiteral("\r\n")),
                  dlg::Icon::Exclamation);
}

} // namespace StagingSweep
