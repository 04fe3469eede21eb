/*
 * Turns the program's arguments into one result: help text, version text, an error text, or an
 * optional database path. Arguments are first decoded from the local encoding, and Qt's own
 * window-system options can be stripped. parse then builds the full option list from its own
 * options, the exchange tools and the import command, with verbose moved to the end. Texts come in
 * Chinese or English as the caller chooses. The help text aligns its columns by terminal display
 * width, so Chinese value names line up.
 */
#include "app/CommandLine.h"

#include "common/AppInfo.h"
#include "exchange/ExchangeCommands.h"
#include "importing/ImportCommand.h"
#include "store/server/ServerAddress.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {

struct Texts {
    QString usage;
    QString summary;
    QString optionsHeading;
    QString help;
    QString version;
    QString dbValue;
    QString db;
    QString unknownOption;
    QString missingValue;
    QString unexpected;
    QString emptyPath;
    QString tryHelp;
};

// Both sets must list the same fields in the order of Texts, so a new field needs an entry in
// each.
Texts texts(bool chinese)
{
    if (chinese)
        return {QStringLiteral("用法：%1 [选项]"),
                QStringLiteral("%1：私人收藏品的分类编目、检索与备份。"),
                QStringLiteral("选项："),
                QStringLiteral("显示本帮助并退出。"),
                QStringLiteral("显示版本信息并退出。"),
                QStringLiteral("文件"),
                QStringLiteral("本次打开指定的藏品数据库，不改变保存的数据库设置。"),
                QStringLiteral("未知选项：%1"),
                QStringLiteral("选项 %1 需要一个值。"),
                QStringLiteral("多余的参数：%1"),
                QStringLiteral("--db 的文件名不能为空。"),
                QStringLiteral("请用“%1 --help”查看可用的选项。")};
    return {QStringLiteral("Usage: %1 [options]"),
            QStringLiteral("%1: a catalogue for a private collection, with search and backup."),
            QStringLiteral("Options:"),
            QStringLiteral("Show this help and exit."),
            QStringLiteral("Show the version and exit."),
            QStringLiteral("file"),
            QStringLiteral("Open this collection database this time only, without changing the "
                           "stored database setting."),
            QStringLiteral("Unknown option: %1"),
            QStringLiteral("Missing value after %1."),
            QStringLiteral("Unexpected argument: %1"),
            QStringLiteral("The file name after --db must not be empty."),
            QStringLiteral("Try \"%1 --help\" for the options.")};
}

QString programName(const QStringList& arguments)
{
    // Only the file name of the first argument is used, so /usr/bin/prog gives prog. With no
    // arguments or an empty name, the fixed name is used instead.
    const QString name =
        arguments.isEmpty() ? QString() : QFileInfo(arguments.constFirst()).fileName();
    return name.isEmpty() ? QStringLiteral("xiulan") : name;
}

// Columns on a terminal: CJK characters take two.
int displayWidth(const QString& text)
{
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The ranges cover Hangul Jamo, the CJK and Yi blocks, Hangul syllables, CJK compatibility
        // ideographs and forms, and full-width forms. For example, "文件" is 4 columns wide and
        // "file" is also 4.
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                          (u >= 0xFFE0 && u <= 0xFFE6);
        width += wide ? 2 : 1;
    }
    return width;
}

// There are two passes. The first builds each option's name column and measures the widest. The
// second pads every line to that width, then adds two spaces and the description.
QString helpText(const Texts& t, const QString& program, const QList<QCommandLineOption>& options)
{
    QStringList names;
    int width = 0;
    for (const QCommandLineOption& option : options) {
        QStringList forms;
        for (const QString& name : option.names())
            forms << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString line = forms.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            line += QStringLiteral(" <%1>").arg(option.valueName());
        // Long-only options line up under the long forms of the others.
        if (option.names().constFirst().size() > 1)
            line.prepend(QStringLiteral("    "));
        names << line;
        width = qMax(width, displayWidth(line));
    }
    QString out = t.usage.arg(program) + QLatin1Char('\n') + t.summary.arg(AppInfo::title()) +
                  QStringLiteral("\n\n") + t.optionsHeading + QLatin1Char('\n');
    for (int i = 0; i < options.size(); ++i)
        out += QStringLiteral("  %1%2  %3\n")
                   .arg(names.at(i), QString(width - displayWidth(names.at(i)), QLatin1Char(' ')),
                        options.at(i).description());
    return out;
}

} // namespace

QStringList CommandLine::fromArgv(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

QStringList CommandLine::withoutQtOptions(const QStringList& arguments)
{
    // Qt's own options, one dash or two; the first take a value.
    static const QStringList withValue{QStringLiteral("platform"),
                                       QStringLiteral("platformpluginpath"),
                                       QStringLiteral("platformtheme"),
                                       QStringLiteral("plugin"),
                                       QStringLiteral("qwindowgeometry"),
                                       QStringLiteral("qwindowicon"),
                                       QStringLiteral("qwindowtitle"),
                                       QStringLiteral("geometry"),
                                       QStringLiteral("display"),
                                       QStringLiteral("title"),
                                       QStringLiteral("name"),
                                       QStringLiteral("style"),
                                       QStringLiteral("stylesheet"),
                                       QStringLiteral("session"),
                                       QStringLiteral("font"),
                                       QStringLiteral("fn"),
                                       QStringLiteral("background"),
                                       QStringLiteral("bg"),
                                       QStringLiteral("foreground"),
                                       QStringLiteral("fg"),
                                       QStringLiteral("button"),
                                       QStringLiteral("btn"),
                                       QStringLiteral("visual"),
                                       QStringLiteral("ncols"),
                                       QStringLiteral("cmap"),
                                       QStringLiteral("qmljsdebugger")};
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"), QStringLiteral("dograb"),
                                   QStringLiteral("sync")};
    QStringList out;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // The program name, plain arguments and a bare "--" are kept unchanged.
        if (i == 0 || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("--")) {
            out << arg;
            continue;
        }
        // Both -platform and --platform are recognised. "-platform=xcb" carries its value after
        // the equals sign, while "-platform xcb" also drops the next argument.
        QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool valueAttached = equals >= 0;
        if (valueAttached)
            name.truncate(equals);
        if (withValue.contains(name)) {
            if (!valueAttached)
                ++i; // its value
            continue;
        }
        // A flag written with "=value" is not in Qt's form, so it is passed on to the program's
        // own parser.
        if (flags.contains(name) && !valueAttached)
            continue;
        out << arg;
    }
    return out;
}

bool CommandLine::systemIsChinese()
{
    // Only the language is checked, so every Chinese locale, such as zh_TW, counts.
    return QLocale::system().language() == QLocale::Chinese;
}

CommandLine CommandLine::parse(const QStringList& arguments, bool chinese, bool ignoreUnknown)
{
    const Texts t = texts(chinese);
    const QString program = programName(arguments);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, t.help);
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, t.version);
    const QCommandLineOption db(QStringLiteral("db"), t.db, t.dbValue);
    // --verbose, which every tool takes, comes last.
    QList<QCommandLineOption> tools = ExchangeCommands::options(chinese);
    // The last entry of ExchangeCommands::options is taken as verbose, so that verbose can be
    // listed after the import options.
    const QCommandLineOption verbose = tools.takeLast();
    const QList<QCommandLineOption> options = QList<QCommandLineOption>{help, version, db} + tools +
                                              ImportCommand::options(chinese) +
                                              QList<QCommandLineOption>{verbose};

    QCommandLineParser parser;
    parser.addOptions(options);
    // parse, unlike process, neither prints nor exits, so every failure is turned into a result
    // below.
    const bool parsed = parser.parse(arguments);

    CommandLine result;
    // Help and version answer even beside a mistake, as is usual.
    if (parser.isSet(help)) {
        result.m_action = Action::Help;
        result.m_text = helpText(t, program, options);
        return result;
    }
    if (parser.isSet(version)) {
        result.m_action = Action::Version;
        result.m_text = AppInfo::versionText() + QLatin1Char('\n');
        return result;
    }

    QString error;
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        // With ignoreUnknown, an unknown option is not an error. Because of the else, the
        // missing-value branch is skipped too, since a parse that met unknown options also reports
        // failure.
        if (!ignoreUnknown) {
            // Only the first unknown name is reported, with its dashes restored by length: x
            // becomes -x and foo becomes --foo.
            const QString name = unknown.constFirst();
            error = t.unknownOption.arg(
                (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        }
    } else if (!parsed) {
        // The only other failure: an option without its value.
        static const QRegularExpression quoted(QStringLiteral("'([^']+)'"));
        // The option name is taken from between single quotes in the parser's error text; when
        // none is found, --db is named.
        const QRegularExpressionMatch m = quoted.match(parser.errorText());
        error = t.missingValue.arg(m.hasMatch() ? m.captured(1) : QStringLiteral("--db"));
    }
    // --copy-collection takes its source and target as the two arguments after it.
    const bool copying = parser.isSet(QStringLiteral("copy-collection"));
    // Positional arguments are errors, except the two that --copy-collection takes. With it, three
    // positionals report the third; without it, any positional reports the last one.
    if (error.isEmpty() && !ignoreUnknown &&
        parser.positionalArguments().size() > (copying ? 2 : 0))
        error = t.unexpected.arg(parser.positionalArguments().constLast());
    if (error.isEmpty() && parser.isSet(db)) {
        // A server address is kept as given. Anything else becomes absolute against the current
        // directory, so data/a.db run from /srv gives /srv/data/a.db.
        const QString value = parser.value(db);
        if (value.isEmpty())
            error = t.emptyPath;
        else if (ServerAddress::isServerAddress(value))
            result.m_dataPath = value;
        else
            result.m_dataPath = QFileInfo(value).absoluteFilePath();
    }
    if (!error.isEmpty()) {
        result.m_action = Action::Error;
        // On error the result carries no database path.
        result.m_dataPath.clear();
        // The text gives the program name with the message, then a hint to run --help, each on its
        // own line.
        result.m_text = program + QStringLiteral(": ") + error + QLatin1Char('\n') +
                        t.tryHelp.arg(program) + QLatin1Char('\n');
    }
    return result;
}
