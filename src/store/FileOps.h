#pragma once

#include <QDateTime>
#include <QString>

// File copies that never leave a half-written file in place.
namespace FileOps {

// Copies source to a temporary name beside target, then renames it over target.
bool replaceCopy(const QString& source, const QString& target, QString* error);
// Moves a file aside as "<path>.damaged-YYYYMMDDhhmmss"; returns the new name.
bool moveAside(const QString& path, const QDateTime& when, QString* newPath, QString* error);

} // namespace FileOps
