#pragma once

#include <QStringList>

class QCommandLineParser;

// The command-line tools: --export-csv FILE, --export-pdf FILE and --check,
// each on the collection named by --db PATH (or the one the program opens).
// They open no window; CSV and the check need no display at all.
//
//     QCommandLineParser parser;            // with --db
//     ExchangeCommands::addOptions(parser);
//     const QStringList args = ExchangeCommands::arguments(argc, argv);
//     parser.parse(args);
//     if (ExchangeCommands::requested(parser, args))
//         return ExchangeCommands::run(parser, argc, argv);
//     QApplication app(argc, argv); ...
//
// Exit codes: 0 done (the check found nothing), 1 failed, 2 the check found problems.
namespace ExchangeCommands {

enum ExitCode { Success = 0, Failure = 1, ProblemsFound = 2 };

// Adds --export-csv, --export-pdf and --check; the parser has --db already.
void addOptions(QCommandLineParser& parser);
// The program's arguments, read before any application object exists.
QStringList arguments(int argc, char** argv);
// One of the tools was asked for (also when its arguments did not parse).
bool requested(const QCommandLineParser& parser, const QStringList& args);
// Makes the application object the tool needs, runs it and returns the exit
// code; a parse error is reported and fails.
int run(const QCommandLineParser& parser, int& argc, char** argv);

} // namespace ExchangeCommands
