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

// The exit codes every command shares.
enum ExitCode {
    Success = 0,
    Failure = 1,       // the collection or a file could not be used
    Usage = 2,         // the command line is wrong
    ProblemsFound = 3, // the check found problems; the import refused rows
    NotAllChecked = 4, // the check found none, but could not check every part
};

// A wrong command line: the message after the program's name, then where the
// options are told. Returns Usage.
int usageError(const QString& message);

} // namespace ToolOutput
