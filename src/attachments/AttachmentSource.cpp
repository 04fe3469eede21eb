/*
 * Maps AttachmentStaging's verdict on a chosen path to a refusal message; kinds that the add
 * command handles itself yield the empty text.
 */
#include "attachments/AttachmentSource.h"

#include "store/attachments/AttachmentStaging.h"

namespace AttachmentSource {

QString refusal(const QString& path)
{
    using Kind = AttachmentStaging::SourceKind;
    int systemError = 0;
    const Kind kind = AttachmentStaging::sourceKind(path, &systemError);
    switch (kind) {
    case Kind::Regular:
    case Kind::Missing:
    case Kind::Folder:
        return {};
    case Kind::Pipe:
    case Kind::Device:
    case Kind::Socket:
    case Kind::LinkLoop:
    case Kind::Unreadable:
        break;
    }
    // The message reuses the staging error's description, built as a source error carrying the
    // kind, the path and the system error code.
    AttachmentStaging::Error why;
    why.kind = AttachmentStaging::Error::Kind::Source;
    why.source = kind;
    why.path = path;
    why.systemError = systemError;
    return QStringLiteral("无法添加这个附件：") + why.description() +
           QStringLiteral("，不能作为附件保存。");
}

} // namespace AttachmentSource
