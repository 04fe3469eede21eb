#pragma once

#include <QDate>
#include <QString>

// Names derived from the database path.
namespace StorePaths {

QString attachmentFolder(const QString& dataPath); // DataPath + ".pics"
QString monthFolderName(const QDate& date);        // "YYYYMM"
QString monthFolder(const QString& dataPath, const QDate& date);
QString defaultBackup(const QString& dataPath); // DataPath + ".bak"

// Full path of an entry of fj ("YYYYMM\name"); the empty text for an entry
// that would resolve outside the attachment folder.
QString attachmentPath(const QString& dataPath, const QString& storedName);
// The stored name of a full path inside the attachment folder.
QString storedName(const QString& dataPath, const QString& fullPath);

// Creates the attachment and month folders; failures are ignored.
void ensureAttachmentFolders(const QString& dataPath, const QDate& date);

} // namespace StorePaths
