#pragma once

#include <QString>
#include <QVariantList>

// Builds collection databases for tests from the repository's schema.
namespace TestDatabase {

// Creates a new database file at path from the schema; false on failure.
bool create(const QString& path);
// A collection as the first version of the program made it (user_version 0,
// no search index, none of the later indexes): two categories, three items
// and a dictionary row.
bool createVersionZero(const QString& path);
// Runs one statement with bound values against the file; false on failure.
bool exec(const QString& path, const QString& sql, const QVariantList& binds = {});
// Reads a single value.
QVariant scalar(const QString& path, const QString& sql, const QVariantList& binds = {});

} // namespace TestDatabase
