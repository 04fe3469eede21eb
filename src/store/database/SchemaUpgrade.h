#pragma once

#include <QList>

class Database;
class StoreError;

// The steps that bring an older collection up to the program's version.
// steps()[n] takes a file from version n to n + 1. Each step runs inside a
// transaction that also sets user_version, so a failed step leaves the file
// at the version before it. A new version is one more function in the table
// (and the same change in schema/schema.sql, whose user_version follows).
namespace SchemaUpgrade {

using Step = bool (*)(Database& db, StoreError* error);

const QList<Step>& steps();
// The number of steps: the version this program writes.
int currentVersion();
// Runs the steps from version `from` up to the end of the table.
bool run(Database& db, int from, const QList<Step>& table, StoreError* error);

} // namespace SchemaUpgrade
