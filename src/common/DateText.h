#pragma once

#include <QString>

// Dates as the window shows them.
namespace DateText {

// A stored date ("YYYY-MM-DD HH:MM:SS") in the general form with date and
// time; a text that is no such date comes back as it is.
QString shown(const QString& stored);

} // namespace DateText
