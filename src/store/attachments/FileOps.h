#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// A collection file with its journal and logs: finding and moving them.
namespace FileOps {

// The names of the engine's journal and log files beside a database.
const QStringList& companionSuffixes();
// Moves a file aside as "<path>.damaged-YYYYMMDDhhmmss", with its journal and
// log files (which keep their suffixes after the new name); returns the new
// name. Companions left without their file are moved the same way.
bool moveAside(const QString& path, const QDateTime& when, QString* newPath, QString* error);
// True when a journal or log file lies beside path.
bool hasCompanions(const QString& path);

} // namespace FileOps
