/*
 * Implements the shared helpers of the command-line tools. say writes one encoded line and flushes
 * it. quietLog sets Qt's logging filter rules. defaultCollection resolves the data path the
 * program itself would use. usageError prints two lines on stderr and hands back the Usage exit
 * code.
 */
#include "common/ToolOutput.h"

#include "platform/AppPaths.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace ToolOutput {

void say(std::FILE* stream, const QString& text)
{
    // The newline is joined before encoding, so the whole line goes out in one fwrite. The flush
    // makes it appear at once, even when the stream is buffered, as it is on a pipe.
    const QByteArray bytes = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void quietLog(bool verbose)
{
    // Verbose turns on only the info level of the program's own categories. Otherwise debug, info
    // and warning are switched off for every category, and only critical messages still pass.
    QLoggingCategory::setFilterRules(verbose ? QStringLiteral("xiulan.*.info=true")
                                             : QStringLiteral("*.debug=false\n*.info=false\n"
                                                              "*.warning=false"));
}

QString defaultCollection()
{
    const AppPaths paths = AppPaths::locate(QCoreApplication::applicationDirPath());
    Settings settings;
    // The located default data path is passed as the fallback for the stored DataPathName setting.
    return settings.value(QStringLiteral("DataPathName"), paths.defaultDataPath());
}

int usageError(const QString& message)
{
    say(stderr, QStringLiteral("xiulan: ") + message);
    say(stderr, QStringLiteral("请用“xiulan --help”查看可用的选项。"));
    return Usage;
}

} // namespace ToolOutput
