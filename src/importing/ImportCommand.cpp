/*
 * Runs an import from the command line. requested() spots --import-csv or --import-xlsx in the raw
 * arguments. run() parses the options and creates the QCoreApplication. runImport() then checks
 * the options, opens the table source, sets up the column mapping, and imports either into a
 * server, staging files in a cache folder of this process, or into a local collection file that it
 * locks and opens. report() prints the summary and turns it into the exit code: Failure,
 * RowsRefused or Success.
 */
#include "importing/ImportCommand.h"

#include "common/ServerLogin.h"
#include "common/ToolOutput.h"
#include "files/PrivateFiles.h"
#include "importing/ImportMapping.h"
#include "importing/ImportRun.h"
#include "importing/ImportSources.h"
#include "importing/XlsxReader.h"
#include "platform/AppPaths.h"
#include "store/attachments/ImportTarget.h"
#include "store/attachments/StorePaths.h"
#include "store/collection/Collection.h"
#include "store/collection/CollectionWriter.h"
#include "store/database/DatabaseLock.h"
#include "store/server/ServerAddress.h"
#include "store/server/ServerConnection.h"
#include "store/server/ServerSchema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>

namespace {

using ToolOutput::say;

// Option names are given without the leading "--"; requested() adds it when matching.
const QString CsvOption = QStringLiteral("import-csv");
const QString XlsxOption = QStringLiteral("import-xlsx");
const QString MappingOption = QStringLiteral("mapping");
const QString DuplicateOption = QStringLiteral("on-duplicate");
const QString NoNewCategoriesOption = QStringLiteral("no-new-categories");
const QString SheetOption = QStringLiteral("sheet");
const QString DryRunOption = QStringLiteral("dry-run");
const QString DbOption = QStringLiteral("db");
const QString VerboseOption = QStringLiteral("verbose");

// A failed run goes to stderr with Failure. Otherwise the summary goes to stdout, and any refused
// row makes the code RowsRefused even though the other rows were imported.
int report(const ImportRun::Summary& summary, const QString& file)
{
    if (!summary.ok()) {
        say(stderr, summary.text(file));
        return ImportCommand::Failure;
    }
    say(stdout, summary.text(file));
    return summary.refused > 0 ? ImportCommand::RowsRefused : ImportCommand::Success;
}

// Where the files of an import into a server are staged on their way up: a
// folder of this run in the user's cache. What a killed run left there (its
// process gone) is swept first.
QString stagingBase()
{
    // The sweep runs on every server import, before this run's name is chosen.
    const QString folder = AppPaths::serverCopyFolder() + QStringLiteral("/imports");
    PrivateFiles::makeFolder(folder);
    const QString prefix = QStringLiteral("import-");
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        bool number = false;
        // "import-1234.dat" gives "1234.dat" after the prefix, then "1234" before the first dot,
        // so pid 1234. Names without the prefix are skipped by the check below.
        const long pid = name.mid(prefix.size()).section(QLatin1Char('.'), 0, 0).toLong(&number);
        if (!name.startsWith(prefix) || !number || pid <= 0)
            continue;
        // Signal 0 sends nothing and only tests whether the process exists. EPERM means it exists
        // under another user, so its files stay. Any other failure lets the leftover be removed.
        if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
            continue; // another import at work
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    // This run's own name comes from its pid, for example "import-1234.dat". It is only a path
    // here.
    return dir.filePath(prefix + QString::number(QCoreApplication::applicationPid()) +
                        QStringLiteral(".dat"));
}

// The rows go straight into the server's tables in one transaction; the
// files are staged in a folder of this run on their way up.
ImportRun::Summary importToServer(const ServerAddress& address, TableSource& source,
                                  const ImportOptions& options, bool dryRun)
{
    StoreError error;
    auto conn = ServerLogin::connect(address, &error);
    // A failed connection or schema check becomes a Failed summary, with no rows read.
    if (!conn || !ServerSchema::openCheck(*conn, &error)) {
        ImportRun::Summary failed;
        failed.status = ImportRun::Summary::Status::Failed;
        failed.error = QStringLiteral("连接服务器时出现错误：%1（%2）")
                           .arg(error.description(), address.display());
        return failed;
    }
    const QString base = stagingBase();
    // The target writes into the server connection and stages files under base.
    const std::unique_ptr<ImportTarget> target = CollectionWriter::serverImport(*conn, base);
    const ImportRun::Summary summary =
        ImportRun::run(*target, source, options, QDateTime::currentDateTime(), dryRun);
    // The staged attachment folder is removed after the run, whatever its result.
    QDir(StorePaths::attachmentFolder(base)).removeRecursively();
    return summary;
}

int runImport(const QCommandLineParser& parser)
{
    // parse() does not exit on errors, so they are turned into a usage error here.
    if (!parser.errorText().isEmpty())
        return ToolOutput::usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return ToolOutput::usageError(
            QStringLiteral("多余的参数：%1").arg(parser.positionalArguments().constFirst()));
    // Both options set, or neither, is refused.
    if (parser.isSet(CsvOption) == parser.isSet(XlsxOption))
        return ToolOutput::usageError(
            QStringLiteral("--import-csv 和 --import-xlsx 每次只能使用一个。"));
    const bool workbook = parser.isSet(XlsxOption);
    // Made absolute so that the base folder for attachments is absolute too.
    const QString file =
        QFileInfo(parser.value(workbook ? XlsxOption : CsvOption)).absoluteFilePath();
    // Catches "--db=" given with an empty value.
    if (parser.isSet(DbOption) && parser.value(DbOption).isEmpty())
        return ToolOutput::usageError(QStringLiteral("--db 的文件名不能为空。"));
    const bool onServer = ServerAddress::isServerAddress(parser.value(DbOption));
    ServerAddress address;
    StoreError error;
    if (onServer && !ServerAddress::parse(parser.value(DbOption), &address, &error))
        return ToolOutput::usageError(error.description());
    // A local import uses --db made absolute, or the default collection when --db is not given.
    const QString dataPath = onServer ? QString()
                             : parser.isSet(DbOption)
                                 ? QFileInfo(parser.value(DbOption)).absoluteFilePath()
                                 : ToolOutput::defaultCollection();

    ImportOptions options;
    // Relative attachment names are taken from the folder of the data file.
    options.baseFolder = QFileInfo(file).absolutePath();
    // Categories are made unless --no-new-categories is given.
    options.createCategories = !parser.isSet(NoNewCategoriesOption);
    // Without --on-duplicate, options.duplicates keeps the value ImportOptions gives it.
    if (parser.isSet(DuplicateOption)) {
        const QString mode = parser.value(DuplicateOption);
        if (mode == QLatin1String("skip"))
            options.duplicates = ImportOptions::Duplicates::Skip;
        else if (mode == QLatin1String("update"))
            options.duplicates = ImportOptions::Duplicates::Update;
        else if (mode == QLatin1String("add"))
            options.duplicates = ImportOptions::Duplicates::Add;
        else
            return ToolOutput::usageError(
                QStringLiteral("--on-duplicate 只能是 skip、update 或 add：%1").arg(mode));
    }
    ImportSources::Choice choice;
    if (parser.isSet(SheetOption)) {
        bool ok = false;
        // The sheet number starts at 1 and becomes an index from 0: "2" gives 1. "0" and text that
        // is not a number are refused.
        choice.sheet = parser.value(SheetOption).toInt(&ok) - 1;
        if (!ok || choice.sheet < 0)
            return ToolOutput::usageError(
                QStringLiteral("--sheet 应是工作表的序号（从 1 开始）：%1")
                    .arg(parser.value(SheetOption)));
    }
    // Checked only for an existing regular file. A missing file passes here and fails at open().
    if (workbook != ImportSources::isWorkbook(file) && QFileInfo(file).isFile()) {
        say(stderr, workbook ? QStringLiteral("这不是 Excel 工作簿（.xlsx）：%1")
                                   .arg(QDir::toNativeSeparators(file))
                             : QStringLiteral("这是 Excel 工作簿，请用 --import-xlsx 导入：%1")
                                   .arg(QDir::toNativeSeparators(file)));
        return ImportCommand::Failure;
    }
    // The source is opened before the mapping because both mapping paths need its header.
    std::unique_ptr<TableSource> source = ImportSources::make(file, choice);
    TableError tableError;
    if (!source->open(&tableError)) {
        say(stderr, tableError.description());
        return ImportCommand::Failure;
    }
    if (parser.isSet(MappingOption)) {
        QString why;
        if (!ImportMapping::readFile(parser.value(MappingOption), source->header(),
                                     &options.mapping, &why)) {
            say(stderr, why);
            return ImportCommand::Failure;
        }
    } else {
        options.mapping = ImportMapping::guess(source->header());
    }
    // Checked for both the mapping read from a file and the guessed one.
    const QString problem = options.mapping.problem();
    if (!problem.isEmpty()) {
        say(stderr, problem);
        return ImportCommand::Failure;
    }

    // A server import skips the local lock and collection.
    if (onServer)
        return report(importToServer(address, *source, options, parser.isSet(DryRunOption)), file);

    // The import writes: it holds the collection as the program does.
    DatabaseLock lock;
    // Only InUse stops the import; any other result goes on. The lock object lives until runImport
    // returns, so it covers the run.
    if (lock.acquire(dataPath) == DatabaseLock::Result::InUse) {
        say(stderr, QStringLiteral("藏品数据库正在被另一个运行中的程序使用：%1\n"
                                   "请先关闭那个程序，再导入。")
                        .arg(QDir::toNativeSeparators(dataPath)));
        return ImportCommand::Failure;
    }
    Collection collection;
    if (!collection.open(dataPath, &error)) {
        say(stderr, QStringLiteral("连接数据库时出现错误：%1（%2）")
                        .arg(error.description(), QDir::toNativeSeparators(dataPath)));
        return ImportCommand::Failure;
    }
    return report(ImportRun::run(collection, *source, options, QDateTime::currentDateTime(),
                                 parser.isSet(DryRunOption)),
                  file);
}

} // namespace

namespace ImportCommand {

// --db and --verbose are not in this list; run() adds them itself. The flag chooses the language
// of the help texts, and run() passes true.
QList<QCommandLineOption> options(bool chinese)
{
    const QString file = chinese ? QStringLiteral("文件") : QStringLiteral("file");
    auto text = [chinese](const char* zh, const char* en) {
        return chinese ? QString::fromUtf8(zh) : QString::fromUtf8(en);
    };
    return {
        QCommandLineOption(CsvOption,
                           text("把 CSV 文件中的藏品导入藏品数据库，报告写到标准输出，然后结束。",
                                "Import the items of a CSV file, report to standard output, "
                                "and exit."),
                           file),
        QCommandLineOption(XlsxOption,
                           text("把 Excel 工作簿（.xlsx）中的藏品导入藏品数据库，然后结束。",
                                "Import the items of an Excel workbook (.xlsx) and exit."),
                           file),
        QCommandLineOption(MappingOption,
                           text("导入时按文件中“列标题=字段”的对应关系，不自动匹配。",
                                "With an import, map the columns as the file's "
                                "\"header=field\" lines say."),
                           file),
        QCommandLineOption(DuplicateOption,
                           text("导入时自定义编号已存在的藏品：skip 跳过（默认）、update 更新、"
                                "add 仍然添加。",
                                "With an import, an item whose number exists: skip (the "
                                "default), update or add."),
                           chinese ? QStringLiteral("方式") : QStringLiteral("mode")),
        QCommandLineOption(NoNewCategoriesOption,
                           text("导入时不新建分类：分类不存在的行不导入。",
                                "With an import, make no category: rows of an unknown "
                                "category are refused.")),
        QCommandLineOption(SheetOption,
                           text("导入 Excel 工作簿的第几个工作表（默认第 1 个）。",
                                "The sheet of the workbook to import (the first by default)."),
                           QStringLiteral("N")),
        QCommandLineOption(DryRunOption,
                           text("只检查导入会做什么，不写入任何数据。",
                                "Only check what an import would do; write nothing.")),
    };
}

bool requested(const QStringList& arguments)
{
    // arguments[0], the program, is skipped.
    for (const QString& arg : arguments.mid(1)) {
        // Everything after "--" is positional, so it is not searched.
        if (arg == QLatin1String("--"))
            break;
        for (const QString& name : {CsvOption, XlsxOption}) {
            const QString option = QStringLiteral("--") + name;
            // Matches both "--import-csv file" (the exact word) and "--import-csv=file".
            if (arg == option || arg.startsWith(option + QLatin1Char('=')))
                return true;
        }
    }
    return false;
}

int run(const QStringList& arguments, int& argc, char** argv)
{
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(DbOption, QString(), QStringLiteral("file")));
    parser.addOption(QCommandLineOption(VerboseOption));
    parser.addOptions(options(true));
    // parse() rather than process(), so a bad option reaches runImport as errorText instead of
    // ending the program.
    parser.parse(arguments);
    // Logging is set before the application object exists.
    ToolOutput::quietLog(parser.isSet(VerboseOption));
    // QCoreApplication takes argc by reference, which is why run() receives int&.
    QCoreApplication app(argc, argv);
    return runImport(parser);
}

} // namespace ImportCommand
