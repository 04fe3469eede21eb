/*
 * Builds the runner that ItemSave uses for copying a save's files. Each call passes the work to
 * WorkerTask::run over the given window, along with the busy box's object name, title, label, stop
 * button and accessible name filled in here.
 */
#include "editing/AttachmentCopyProgress.h"

#include "common/WorkerTask.h"

namespace AttachmentCopyProgress {

ItemSave::CopyRunner runner(QWidget* window)
{
    return [window](const std::function<void(TaskControl&)>& work) {
        BusyBox::Texts texts;
        texts.objectName = QString::fromLatin1(ObjectName);
        texts.title = QStringLiteral("保存藏品数据");
        texts.label = QStringLiteral("正在复制附件文件，请稍候……\n"
                                     "按“取消”或 Esc 键将停止保存，藏品数据不会保存。");
        texts.stopButton = QStringLiteral("取消");
        texts.accessibleName = QStringLiteral("正在复制附件文件");
        return WorkerTask::run(window, texts, work);
    };
}

} // namespace AttachmentCopyProgress
