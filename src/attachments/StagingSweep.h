#pragma once

#include <QString>

class Database;
class Messages;

// At start: clears what saves cut short left in the attachment folder's
// staging folder. Silent unless something could not be cleared.
namespace StagingSweep {

void atStart(Database& db, const QString& dataPath, const Messages& messages);

} // namespace StagingSweep
