/*
 * Table-driven checks of CommandLine::parse, its help text and withoutQtOptions. Each parse row
 * gives the arguments after the program path, whether messages are Chinese, and the expected
 * action, data path and a piece of the produced text. Errors must exit with 2 and everything else
 * with 0. The last test covers a lenient early parse that lets Qt's own options through, and the
 * function that removes them before the strict parse.
 */
#include "app/CommandLine.h"

#include <QDir>
#include <QTest>

using Action = CommandLine::Action;

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void helpListsEveryOption_data();
    void helpListsEveryOption();
    void qtOptionsPassTheEarlyLook();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("dataPath");
    QTest::addColumn<QString>("textHas");

    // A relative --db value is expected as an absolute path against the current directory, so
    // "b.dat" becomes the current path plus "/b.dat".
    const QString cwd = QDir::currentPath();
    QTest::newRow("nothing") << QStringList{} << true << Action::Run << QString() << QString();
    QTest::newRow("--db absolute") << QStringList{"--db", "/srv/藏品/a.dat"} << true << Action::Run
                                   << QStringLiteral("/srv/藏品/a.dat") << QString();
    QTest::newRow("--db=relative") << QStringList{"--db=b.dat"} << false << Action::Run
                                   << cwd + QStringLiteral("/b.dat") << QString();
    // The Chinese row checks the whole version line with its newline; the English row only checks
    // that the version number appears.
    QTest::newRow("-v") << QStringList{"-v"} << true << Action::Version << QString()
                        << QStringLiteral("岫澜收藏品管理系统 1.0.0\n");
    QTest::newRow("--version") << QStringList{"--version"} << false << Action::Version << QString()
                               << QStringLiteral("1.0.0");
    QTest::newRow("--help zh") << QStringList{"--help"} << true << Action::Help << QString()
                               << QStringLiteral("用法：xiulan [选项]");
    QTest::newRow("-h en") << QStringList{"-h"} << false << Action::Help << QString()
                           << QStringLiteral("Usage: xiulan [options]");
    // --help wins over an unknown option placed before it.
    QTest::newRow("help beside a mistake") << QStringList{"--bogus", "--help"} << false
                                           << Action::Help << QString() << QStringLiteral("--db");
    QTest::newRow("unknown zh") << QStringList{"--bogus"} << true << Action::Error << QString()
                                << QStringLiteral("未知选项：--bogus");
    QTest::newRow("unknown en") << QStringList{"-x"} << false << Action::Error << QString()
                                << QStringLiteral("Unknown option: -x");
    // --db as the last argument has no value, while an explicitly empty value gets a different
    // message.
    QTest::newRow("--db without value") << QStringList{"--db"} << false << Action::Error
                                        << QString() << QStringLiteral("Missing value after --db");
    QTest::newRow("--db empty") << QStringList{"--db", ""} << true << Action::Error << QString()
                                << QStringLiteral("--db 的文件名不能为空");
    QTest::newRow("positional") << QStringList{"a.dat"} << true << Action::Error << QString()
                                << QStringLiteral("多余的参数：a.dat");
    QTest::newRow("error hint") << QStringList{"--bogus"} << false << Action::Error << QString()
                                << QStringLiteral("Try \"xiulan --help\"");
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, args);
    QFETCH(bool, chinese);
    QFETCH(Action, action);
    QFETCH(QString, dataPath);
    QFETCH(QString, textHas);

    // The rows omit the program path, so one is put first to make a full argument list.
    const CommandLine c =
        CommandLine::parse(QStringList{QStringLiteral("/usr/bin/xiulan")} + args, chinese);
    QCOMPARE(c.action(), action);
    QCOMPARE(c.dataPath(), dataPath);
    QVERIFY2(c.text().contains(textHas), qPrintable(c.text()));
    // The exit code follows from the action alone: 2 for Error and 0 for Run, Version and Help.
    QCOMPARE(c.exitCode(), action == Action::Error ? 2 : 0);
}

// Each row lists whole lines, padding included, that the help in that language must contain.
void TestCommandLine::helpListsEveryOption_data()
{
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("zh")
        << true
        << QStringList{
               "  -h, --help                 显示本帮助并退出。",
               "  -v, --version              显示版本信息并退出。",
               "      --db <文件>            本次打开指定的藏品数据库，不改变保存的数据库设置。",
               "      --export-csv <文件>    把全部藏品导出为 CSV 文件，然后结束。",
               "      --export-xlsx <文件>   把全部藏品导出为 Excel 工作簿（.xlsx），然后结束。",
               "      --export-pdf <文件>    把全部藏品打印为 PDF 藏品目录，然后结束。",
               "      --check                "
               "检查藏品数据完整性，报告写到标准输出，不修改任何数据。",
               "      --rebuild-index        重建搜索索引，不修改任何藏品，然后结束。",
               "      --import-csv <文件>    把 CSV 文件中的藏品导入藏品数据库，报告写到标准输出，"
               "然后结束。",
               "      --on-duplicate <方式>  导入时自定义编号已存在的藏品：skip 跳过（默认）、"
               "update 更新、add 仍然添加。",
               "      --verbose              以上命令在标准错误输出上同时显示运行日志（英文）。"};
    QTest::newRow("en")
        << false
        << QStringList{"  -h, --help                 Show this help and exit.",
                       "  -v, --version              Show the version and exit.",
                       "      --db <file>            Open this collection database this "
                       "time only, without changing the stored database setting.",
                       "      --export-csv <file>    Export every item to a CSV file and exit.",
                       "      --export-xlsx <file>   Export every item to an Excel workbook "
                       "(.xlsx) and exit.",
                       "      --check                Check the collection, report to "
                       "standard output, change nothing.",
                       "      --rebuild-index        Rebuild the search index, change no item, "
                       "and exit.",
                       "      --stats <field>        Count every item by a field (such as "
                       "藏品状态 or 1级分类), print CSV and exit.",
                       "      --import-xlsx <file>   Import the items of an Excel workbook "
                       "(.xlsx) and exit.",
                       "      --verbose              With the commands above, also print the "
                       "program's log on standard error."};
}

void TestCommandLine::helpListsEveryOption()
{
    QFETCH(bool, chinese);
    QFETCH(QStringList, lines);
    const QString text =
        CommandLine::parse({QStringLiteral("xiulan"), QStringLiteral("--help")}, chinese).text();
    for (const QString& line : lines)
        QVERIFY2(text.contains(line + QLatin1Char('\n')), qPrintable(text));
}

void TestCommandLine::qtOptionsPassTheEarlyLook()
{
    // Before Qt has taken its own options they are not mistakes.
    const QStringList args{QStringLiteral("xiulan"), QStringLiteral("-platform"),
                           QStringLiteral("offscreen"), QStringLiteral("--db"),
                           QStringLiteral("/tmp/x.dat")};
    // With ignoreUnknown, "-platform offscreen" passes and --db is still read; the strict parse of
    // the same list is an error.
    const CommandLine early = CommandLine::parse(args, false, /*ignoreUnknown=*/true);
    QCOMPARE(early.action(), Action::Run);
    QCOMPARE(early.dataPath(), QStringLiteral("/tmp/x.dat"));
    QCOMPARE(CommandLine::parse(args, false).action(), Action::Error);
    // Taken away, every form of them, the rest is checked in full.
    const QStringList withQt{"xiulan",         "-platform",     "offscreen",
                             "--style=fusion", "-reverse",      "--db",
                             "/tmp/x.dat",     "-qwindowtitle", "标题"};
    // Qt options are removed together with any value they take ("-platform offscreen",
    // "-qwindowtitle 标题"), as are the "--style=fusion" form and the lone "-reverse". The program
    // path and the remaining arguments keep their order.
    QCOMPARE(CommandLine::withoutQtOptions(withQt), (QStringList{"xiulan", "--db", "/tmp/x.dat"}));
    QCOMPARE(CommandLine::parse(CommandLine::withoutQtOptions(withQt), false).action(),
             Action::Run);
    // Options that are not Qt's stay in the list, so the strict parse can still report them.
    QCOMPARE(CommandLine::withoutQtOptions({"xiulan", "--bogus", "a.dat"}),
             (QStringList{"xiulan", "--bogus", "a.dat"}));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
