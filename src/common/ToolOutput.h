#pragma once

#include <QString>

#include <cstdio>

// What the command-line tools share: their output and the collection they
// work on when none is named.
namespace ToolOutput {

// One line on the stream, in the terminal's encoding, flushed.
void say(std::FILE* stream, const QString& text);
// The program's log lines (in English, for its developers) only when asked
// for, with --verbose or QT_LOGGING_RULES, whose rules still win over these.
void quietLog(bool verbose);
// The collection the program itself would open.
QString defaultCollection();

} // namespace ToolOutput
