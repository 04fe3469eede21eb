#pragma once

#include "exchange/ExportTypes.h"
#include "exchange/HealthReport.h"

class Database;

// Checks a collection whole and changes nothing: the engine's integrity
// check, attachment entries whose file is missing, files in the month
// folders that no item names, items whose category ids name no category, and
// the search index against the items.
namespace HealthCheck {

// progress is told of the items read (it may cancel: the report then says
// which checks were not finished).
HealthReport run(Database& db, const QString& dataPath, const QDateTime& when,
                 const ExportProgress& progress = {});

} // namespace HealthCheck
