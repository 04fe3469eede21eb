/*
 * Runs the program as a command-line tool instead of the window. requested spots a tool option in
 * the raw arguments. run parses them and sets up a core application, or an offscreen GUI
 * application for the PDF catalogue. runTool then validates the options and dispatches to exactly
 * one tool. Exports, the check and the statistics open the collection read-only, and a --db server
 * address is first copied to a local snapshot. Results go to standard output or a file, messages
 * to standard error, and the return value is the process exit code.
 */
#include "exchange/ExchangeCommands.h"

#include "common/ServerLogin.h"
#include "common/ToolOutput.h"
#include "exchange/CataloguePdf.h"
#include "exchange/CollectionCopyCommand.h"
#include "exchange/CsvExport.h"
#include "exchange/HealthCheck.h"
#include "exchange/XlsxExport.h"
#include "files/CsvWriter.h"
#include "platform/AppPaths.h"
#include "store/database/Database.h"
#include "store/database/DatabaseLock.h"
#include "store/database/SearchIndex.h"
#include "store/search/ItemStatistics.h"
#include "store/server/ServerAddress.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

using ToolOutput::say;

// These names are shared by options, requested and runTool, so the help text, the early check and
// the dispatch agree on them.
const QString CsvOption = QStringLiteral("export-csv");
const QString XlsxOption = QStringLiteral("export-xlsx");
const QString PicturesOption = QStringLiteral("with-pictures");
const QString PdfOption = QStringLiteral("export-pdf");
const QString CheckOption = QStringLiteral("check");
const QString RebuildOption = QStringLiteral("rebuild-index");
const QString StatsOption = QStringLiteral("stats");
const QString DbOption = QStringLiteral("db");
const QString VerboseOption = QStringLiteral("verbose");
const QString CopyOption = QStringLiteral("copy-collection");

QString newCollectionTemplate()
{
    // The template for a new, empty collection file, located from the executable's folder; it is
    // passed along when a collection is downloaded or snapshotted from a server.
    return AppPaths::locate(QCoreApplication::applicationDirPath()).newCollectionTemplate();
}

// --db, else the collection the program itself would open.
QString collectionPath(const QCommandLineParser& parser)
{
    // A --db value that is a server address also comes back as an absolute path here; runTool then
    // replaces it with the snapshot file.
    if (parser.isSet(DbOption))
        return QFileInfo(parser.value(DbOption)).absoluteFilePath();
    return ToolOutput::defaultCollection();
}

QString absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The one tool that writes: it holds the collection as the program does, and
// makes the index anew in one transaction.
int rebuildIndex(const QString& dataPath)
{
    DatabaseLock lock;
    // Only InUse stops the rebuild. The lock lives until the function returns, so it covers the
    // whole rebuild.
    if (lock.acquire(dataPath) == DatabaseLock::Result::InUse) {
        say(stderr, QStringLiteral("藏品数据库正在被另一个运行中的程序使用：%1\n"
                                   "请先关闭那个程序，再重建搜索索引。")
                        .arg(QDir::toNativeSeparators(dataPath)));
        return ExchangeCommands::Failure;
    }
    StoreError error;
    std::unique_ptr<Database> db = Database::open(dataPath, &error);
    if (!db) {
        say(stderr, QStringLiteral("连接数据库时出现错误：%1（%2）")
                        .arg(error.description(), QDir::toNativeSeparators(dataPath)));
        return ExchangeCommands::Failure;
    }
    say(stdout, QStringLiteral("正在重建搜索索引：%1").arg(QDir::toNativeSeparators(dataPath)));
    qint64 items = 0;
    const bool ok = SearchIndex::rebuild(
        *db,
        [&items](qint64 done, qint64 total) {
            items = total;
            if (done > 0 && done < total)
                say(stdout, QStringLiteral("  已处理 %1 / %2 件藏品").arg(done).arg(total));
            return true;
        },
        &error);
    if (!ok) {
        say(stderr, QStringLiteral("重建搜索索引时出现错误：") + error.description());
        return ExchangeCommands::Failure;
    }
    say(stdout, QStringLiteral("搜索索引重建完成（%1 件藏品）。").arg(items));
    return ExchangeCommands::Success;
}

QStringList statisticsCaptions()
{
    QStringList captions;
    // One caption per grouping, in the order groupings gives, for the usage error of --stats.
    for (const store::ItemStatistics::Grouping g : store::ItemStatistics::groupings())
        captions << store::ItemStatistics::caption(g);
    return captions;
}

// The groups of every item in use as CSV on standard output.
int writeStatistics(Database& db, store::ItemStatistics::Grouping grouping)
{
    QList<store::ItemStatistics::Group> groups;
    StoreError error;
    if (!store::ItemStatistics::read(db, grouping, nullptr, &groups, &error)) {
        say(stderr, QStringLiteral("统计藏品时出现错误：") + error.description());
        return ExchangeCommands::Failure;
    }
    QFile out;
    // QFile wraps the C stdout stream here, and no byte order mark is written. CsvWriter holds
    // output until its buffer fills, so the final flush is what writes the last rows and reports a
    // failure.
    if (!out.open(stdout, QIODevice::WriteOnly)) {
        say(stderr, QStringLiteral("无法写入标准输出。"));
        return ExchangeCommands::Failure;
    }
    CsvWriter csv(&out);
    csv.writeRow(store::ItemStatistics::header());
    for (const store::ItemStatistics::Group& g : groups)
        csv.writeRow(store::ItemStatistics::row(g));
    if (!csv.flush()) {
        say(stderr, QStringLiteral("无法写入标准输出。"));
        return ExchangeCommands::Failure;
    }
    return ExchangeCommands::Success;
}

// The finished export on standard output, nothing else with it.
int copyToStandardOutput(const QString& path)
{
    QFile in(path);
    QFile out;
    if (!in.open(QIODevice::ReadOnly) ||
        !out.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        say(stderr, QStringLiteral("写入标准输出时出现错误。"));
        return ExchangeCommands::Failure;
    }
    QByteArray piece;
    // Pieces of 1 MiB keep memory flat. An empty read ends the loop both at end of file and on a
    // read error, hence the error check after it.
    while (!(piece = in.read(1 << 20)).isEmpty()) {
        if (out.write(piece) != piece.size()) {
            say(stderr, QStringLiteral("写入标准输出时出现错误：%1").arg(out.errorString()));
            return ExchangeCommands::Failure;
        }
    }
    if (in.error() != QFileDevice::NoError || !out.flush()) {
        say(stderr, QStringLiteral("写入标准输出时出现错误。"));
        return ExchangeCommands::Failure;
    }
    return ExchangeCommands::Success;
}

int runTool(const QCommandLineParser& parser)
{
    // Checks run in this order, so each usage error is reported before anything is opened: parse
    // errors, an empty --db, the copy command with its two ends, stray arguments, exactly one
    // tool, --with-pictures only with --export-xlsx, and a known --stats field.
    if (!parser.errorText().isEmpty())
        return ToolOutput::usageError(parser.errorText());
    if (parser.isSet(DbOption) && parser.value(DbOption).isEmpty())
        return ToolOutput::usageError(QStringLiteral("--db 的文件名不能为空。"));
    if (parser.isSet(CopyOption)) {
        const QStringList ends = parser.positionalArguments();
        // The copy command returns before the tool count below, so it takes its two ends as
        // positional arguments, and --db is refused because both ends are given explicitly.
        if (ends.size() != 2 || parser.isSet(DbOption))
            return ToolOutput::usageError(QStringLiteral(
                "用法：xiulan --copy-collection 来源 目标（文件路径或 postgresql:// 地址）"));
        return CollectionCopyCommand::run(ends[0], ends[1], newCollectionTemplate());
    }
    if (!parser.positionalArguments().isEmpty())
        return ToolOutput::usageError(
            QStringLiteral("多余的参数：%1").arg(parser.positionalArguments().constFirst()));
    // Each set option counts as 1, so --stats with --check gives 2 and is refused, and none gives
    // 0 and is refused as well.
    const int tools = int(parser.isSet(CsvOption)) + int(parser.isSet(XlsxOption)) +
                      int(parser.isSet(PdfOption)) + int(parser.isSet(CheckOption)) +
                      int(parser.isSet(RebuildOption)) + int(parser.isSet(StatsOption));
    if (tools != 1)
        return ToolOutput::usageError(
            QStringLiteral("--export-csv、--export-xlsx、--export-pdf、--check、"
                           "--rebuild-index 和 --stats 每次只能使用一个。"));
    if (parser.isSet(PicturesOption) && !parser.isSet(XlsxOption))
        return ToolOutput::usageError(
            QStringLiteral("--with-pictures 只能与 --export-xlsx 一起使用。"));
    std::optional<store::ItemStatistics::Grouping> grouping;
    if (parser.isSet(StatsOption)) {
        // The field is matched after trimming, but the message quotes the value as typed.
        grouping = store::ItemStatistics::byCaption(parser.value(StatsOption).trimmed());
        if (!grouping)
            return ToolOutput::usageError(
                QStringLiteral("无法按“%1”统计。可用的分组字段：%2")
                    .arg(parser.value(StatsOption),
                         statisticsCaptions().join(QStringLiteral("、"))));
    }
    QString dataPath = collectionPath(parser);
    // A collection on a server: the reading tools work on one snapshot of it.
    QTemporaryDir snapshotFolder;
    // A rebuild is refused for a server. Any other tool reads the snapshot that
    // ServerLogin::snapshot writes into snapshotFolder and names through dataPath. The folder and
    // the snapshot are removed when runTool returns.
    if (parser.isSet(DbOption) && ServerAddress::isServerAddress(parser.value(DbOption))) {
        if (parser.isSet(RebuildOption)) {
            say(stderr, QStringLiteral("服务器上的藏品由服务器维护搜索索引，不需要重建。"));
            return ExchangeCommands::Failure;
        }
        QString why;
        if (!snapshotFolder.isValid() ||
            !ServerLogin::snapshot(parser.value(DbOption), snapshotFolder.path(),
                                   newCollectionTemplate(), &dataPath, &why)) {
            say(stderr, QStringLiteral("读取服务器上的藏品时出现错误：") + why);
            return ExchangeCommands::Failure;
        }
    }
    // rebuildIndex opens the collection for writing itself, so it has to come before the read-only
    // open below.
    if (parser.isSet(RebuildOption))
        return rebuildIndex(dataPath);
    StoreError error;
    // Read only: neither an export nor the check may change the collection.
    std::unique_ptr<Database> db = Database::openReadOnly(dataPath, &error);
    if (!db) {
        say(stderr, QStringLiteral("连接数据库时出现错误：%1（%2）")
                        .arg(error.description(), QDir::toNativeSeparators(dataPath)));
        return ExchangeCommands::Failure;
    }

    if (grouping)
        return writeStatistics(*db, *grouping);
    // Exit codes: ProblemsFound when the report is not healthy, NotAllChecked when it is healthy
    // but allChecked is false, Success otherwise.
    if (parser.isSet(CheckOption)) {
        const HealthReport report = HealthCheck::run(*db, dataPath, QDateTime::currentDateTime());
        say(stdout, report.text());
        if (!report.healthy())
            return ExchangeCommands::ProblemsFound;
        // Said so in the report; a script tells it from a full check by the code.
        return report.allChecked() ? ExchangeCommands::Success : ExchangeCommands::NotAllChecked;
    }

    // Exactly one tool is set by now and the statistics have returned, so anything that is not CSV
    // or XLSX is the PDF.
    const QString option = parser.isSet(CsvOption)    ? CsvOption
                           : parser.isSet(XlsxOption) ? XlsxOption
                                                      : PdfOption;
    // "-": standard output. The export is written whole to a scratch file
    // first, so a failure halfway leaves nothing half-written downstream.
    const bool toStandardOutput = parser.value(option) == QLatin1String("-");
    // scratch is created even when writing to a named file, but it is checked and used only for
    // "-".
    QTemporaryDir scratch;
    if (toStandardOutput && !scratch.isValid()) {
        say(stderr, QStringLiteral("无法建立临时文件夹：%1").arg(scratch.errorString()));
        return ExchangeCommands::Failure;
    }
    // "export-csv" names the scratch file "export.csv".
    const QString target = toStandardOutput
                               ? scratch.filePath(QStringLiteral("export.") + option.mid(7))
                               : absolute(parser.value(option));
    // Comparing absolute paths stops an export named like the collection from replacing it.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(dataPath).absoluteFilePath()) {
        say(stderr, QStringLiteral("导出文件不能是藏品数据库本身。"));
        return ExchangeCommands::Failure;
    }
    // The command-line exports pass no progress callback.
    ExportOutcome outcome;
    if (option == CsvOption) {
        outcome = CsvExport::write(*db, ExportSelection::wholeCollection(), target);
    } else if (option == XlsxOption) {
        XlsxExport::Options options;
        options.withPictures = parser.isSet(PicturesOption);
        outcome = XlsxExport::write(*db, ExportSelection::wholeCollection(), target, {}, options);
    } else {
        CataloguePdf::Info info;
        info.dataPath = dataPath;
        info.when = QDateTime::currentDateTime();
        info.wholeCollection = true;
        outcome = CataloguePdf::write(*db, ExportSelection::wholeCollection(), info, target);
    }
    // A failed outcome carries its message in error. With "-", nothing reaches standard output
    // then, because the copy happens only after success.
    if (!outcome.done()) {
        say(stderr, outcome.error);
        return ExchangeCommands::Failure;
    }
    if (toStandardOutput)
        return copyToStandardOutput(target);
    say(stdout, QStringLiteral("已导出 %1 件藏品：%2")
                    .arg(outcome.items)
                    .arg(QDir::toNativeSeparators(target)));
    return ExchangeCommands::Success;
}

} // namespace

namespace ExchangeCommands {

// The help text, in Chinese or English. --db is not in this list; run registers it separately with
// an empty description.
QList<QCommandLineOption> options(bool chinese)
{
    const QString file = chinese ? QStringLiteral("文件") : QStringLiteral("file");
    return {
        QCommandLineOption(CsvOption,
                           chinese ? QStringLiteral("把全部藏品导出为 CSV 文件，然后结束。")
                                   : QStringLiteral("Export every item to a CSV file and exit."),
                           file),
        QCommandLineOption(XlsxOption,
                           chinese ? QStringLiteral("把全部藏品导出为 Excel 工作簿（.xlsx），"
                                                    "然后结束。")
                                   : QStringLiteral("Export every item to an Excel workbook "
                                                    "(.xlsx) and exit."),
                           file),
        QCommandLineOption(PicturesOption,
                           chinese ? QStringLiteral("与 --export-xlsx 一起使用：每行插入藏品第一张"
                                                    "图片的缩略图。")
                                   : QStringLiteral("With --export-xlsx: put a thumbnail of each "
                                                    "item's first picture in its row.")),
        QCommandLineOption(PdfOption,
                           chinese
                               ? QStringLiteral("把全部藏品打印为 PDF 藏品目录，然后结束。")
                               : QStringLiteral("Print every item to a PDF catalogue and exit."),
                           file),
        QCommandLineOption(CheckOption,
                           chinese ? QStringLiteral("检查藏品数据完整性，报告写到标准输出，"
                                                    "不修改任何数据。")
                                   : QStringLiteral("Check the collection, report to standard "
                                                    "output, change nothing.")),
        QCommandLineOption(RebuildOption,
                           chinese ? QStringLiteral("重建搜索索引，不修改任何藏品，然后结束。")
                                   : QStringLiteral("Rebuild the search index, change no item, "
                                                    "and exit.")),
        QCommandLineOption(StatsOption,
                           chinese ? QStringLiteral("按字段（如 藏品状态、1级分类）统计全部藏品，"
                                                    "以 CSV 写到标准输出，然后结束。")
                                   : QStringLiteral("Count every item by a field (such as "
                                                    "藏品状态 or 1级分类), print CSV and exit."),
                           chinese ? QStringLiteral("字段") : QStringLiteral("field")),
        QCommandLineOption(
            CopyOption,
            chinese
                ? QStringLiteral("后跟来源和目标：把整个藏品（分类、藏品、词典、附件）从来源复制到"
                                 "目标，然后结束；来源和目标是文件路径或 "
                                 "postgresql://用户@服务器/数据库 地址，"
                                 "上传的目标必须是空数据库。")
                : QStringLiteral("Followed by FROM and TO: copy a whole collection "
                                 "(categories, items, word lists, attachments) from "
                                 "FROM to TO and "
                                 "exit; each a file path or a "
                                 "postgresql://user@host/database address; an "
                                 "upload needs an empty database.")),
        QCommandLineOption(VerboseOption,
                           chinese ? QStringLiteral("以上命令在标准错误输出上同时显示运行日志"
                                                    "（英文）。")
                                   : QStringLiteral("With the commands above, also print the "
                                                    "program's log on standard error.")),
    };
}

bool requested(const QStringList& arguments)
{
    // Skips the program name and stops at "--". A tool counts as "--name" or "--name=value", so
    // --with-pictures, --verbose or --db alone do not switch to tool mode.
    for (const QString& arg : arguments.mid(1)) {
        if (arg == QLatin1String("--"))
            break;
        for (const QString& name : {CsvOption, XlsxOption, PdfOption, CheckOption, RebuildOption,
                                    StatsOption, CopyOption}) {
            const QString option = QStringLiteral("--") + name;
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
    parser.addOptions(options(true));
    // parse rather than process: an unknown option stays in errorText and runTool reports it as a
    // usage error, instead of the parser ending the program here.
    parser.parse(arguments);
    ToolOutput::quietLog(parser.isSet(VerboseOption));
    if (!parser.isSet(PdfOption)) {
        // CSV, the workbook and the check draw nothing: no display is needed.
        QCoreApplication app(argc, argv);
        return runTool(parser);
    }
    // The catalogue needs fonts and painting, but never a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runTool(parser);
}

} // namespace ExchangeCommands
