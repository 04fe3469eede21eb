#pragma once

#include <QString>

// Whether a file chosen with the add command can become an attachment.
namespace AttachmentSource {

// The message that refuses a path which exists but is no ordinary file (a
// pipe, a device, a socket) or a link that leads in a circle; empty for an
// ordinary file, and for a missing file or a folder, which are passed over
// without a word.
QString refusal(const QString& path);

} // namespace AttachmentSource
