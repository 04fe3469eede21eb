#pragma once

#include "common/ToolOutput.h"

#include <QStringList>

class QCommandLineOption;

// The command-line tools: --export-csv FILE, --export-xlsx FILE (with
// --with-pictures), --export-pdf FILE, --check,
// --rebuild-index and --stats FIELD, each on the collection named by --db PATH (or the one the
// program opens).
// They open no window; CSV, the workbook and the check need no display at all. main()
// hands the arguments over before any application object exists:
//
//     if (ExchangeCommands::requested(arguments))
//         return ExchangeCommands::run(arguments, argc, argv);
//
// Exit codes: 0 done (the check found nothing), 1 failed, 2 the check found problems.
namespace ExchangeCommands {

using ToolOutput::ExitCode;
using ToolOutput::Failure;
using ToolOutput::NotAllChecked;
using ToolOutput::ProblemsFound;
using ToolOutput::Success;
using ToolOutput::Usage;

// The tools' options, described in Chinese or English, for the help text;
// --verbose, which the import takes too, is the last.
QList<QCommandLineOption> options(bool chinese);
// One of the tools is asked for (also when its arguments are wrong).
bool requested(const QStringList& arguments);
// Makes the application object the tool needs, runs it and returns the exit
// code; wrong arguments are reported and fail.
int run(const QStringList& arguments, int& argc, char** argv);

} // namespace ExchangeCommands
