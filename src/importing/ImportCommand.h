#pragma once

#include "common/ToolOutput.h"

#include <QStringList>

class QCommandLineOption;

// The import on the command line:
//
//     xiulan --import-csv FILE [--db PATH] [--mapping FILE]
//            [--on-duplicate skip|update|add] [--no-new-categories] [--dry-run]
//     xiulan --import-xlsx FILE [--sheet N] ...
//
// The report goes to standard output. Exit codes: 0 done, 1 failed (nothing
// written), 2 done but some rows were refused.
namespace ImportCommand {

using ToolOutput::Failure;
using ToolOutput::Success;
using ToolOutput::Usage;
constexpr ToolOutput::ExitCode RowsRefused = ToolOutput::ProblemsFound;

QList<QCommandLineOption> options(bool chinese);
bool requested(const QStringList& arguments);
int run(const QStringList& arguments, int& argc, char** argv);

} // namespace ImportCommand
