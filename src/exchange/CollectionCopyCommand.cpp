/*
 * Runs the copy-collection tool. run checks that at least one end is a server address and that
 * each address parses. It then picks upload (file to server), download (server to file), or both
 * through a scratch file for server to server. Each direction prints its start, a progress line
 * about every tenth of the way and a summary from the transfer report, and returns a ToolOutput
 * exit code. The local file is opened read-only before connecting, so a bad file is reported
 * before the server is reached.
 */
#include "exchange/CollectionCopyCommand.h"

#include "common/ServerLogin.h"
#include "common/ToolOutput.h"
#include "store/copies/CollectionTransfer.h"
#include "store/database/Database.h"
#include "store/server/ServerAddress.h"
#include "store/server/ServerConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace CollectionCopyCommand {

namespace {

using ToolOutput::say;

// Progress on the terminal about every tenth of the way.
CollectionTransfer::Progress progressLine()
{
    // last starts at -1, so the first call always prints. With total 250, done 25 gives tenth 1
    // and prints, done 49 still gives 1 and stays quiet, and done 50 gives 2 and prints. A total
    // of 0 counts as finished (tenth 10). The callback always returns true, so the terminal never
    // cancels a transfer.
    return [last = -1](qint64 done, qint64 total) mutable {
        const int tenth = total > 0 ? int(done * 10 / total) : 10;
        if (tenth != last) {
            last = tenth;
            say(stdout, QStringLiteral("  %1 / %2").arg(done).arg(total));
        }
        return true;
    };
}

void tellReport(const CollectionTransfer::Report& report)
{
    say(stdout, QStringLiteral("已复制 %1 件藏品、%2 个分类、%3 个附件。")
                    .arg(report.items)
                    .arg(report.categories)
                    .arg(report.attachments));
    if (report.missingFiles.isEmpty())
        return;
    // The first few name the problem; a whole list would bury the rest of the output.
    constexpr int Shown = 10;
    // With 12 missing files, the first 10 are joined and " 等" is added, while the count still says
    // 12.
    QString names = report.missingFiles.mid(0, Shown).join(QStringLiteral("、"));
    if (report.missingFiles.size() > Shown)
        names += QStringLiteral(" 等");
    say(stdout, QStringLiteral("有 %1 个附件文件在原处找不到，没有复制：%2")
                    .arg(report.missingFiles.size())
                    .arg(names));
}

bool connectTo(const QString& text, std::unique_ptr<ServerConnection>* conn)
{
    ServerAddress address;
    StoreError error;
    // Parse and connect share one StoreError, so the message names whichever step failed. The
    // connection is tried only after the address parsed, and conn is filled only by a successful
    // connect.
    if (!ServerAddress::parse(text, &address, &error) ||
        !(*conn = ServerLogin::connect(address, &error))) {
        say(stderr, QStringLiteral("连接数据库服务器时出现错误：") + error.description());
        return false;
    }
    return true;
}

int upload(const QString& file, const QString& to)
{
    StoreError error;
    // Read only: the source collection stays exactly as it was.
    std::unique_ptr<Database> db = Database::openReadOnly(file, &error);
    if (!db) {
        say(stderr, QStringLiteral("连接数据库时出现错误：%1（%2）")
                        .arg(error.description(), QDir::toNativeSeparators(file)));
        return ToolOutput::Failure;
    }
    std::unique_ptr<ServerConnection> conn;
    if (!connectTo(to, &conn))
        return ToolOutput::Failure;
    say(stdout, QStringLiteral("正在上传藏品：%1 → %2")
                    .arg(QDir::toNativeSeparators(file), conn->address().display()));
    CollectionTransfer::Report report;
    if (!CollectionTransfer::upload(*db, *conn, progressLine(), &report, &error)) {
        say(stderr,
            QStringLiteral("上传没有完成，服务器上的数据库保持原样：") + error.description());
        return ToolOutput::Failure;
    }
    tellReport(report);
    return ToolOutput::Success;
}

int download(ServerConnection& conn, const QString& file, const QString& emptyCollection)
{
    say(stdout, QStringLiteral("正在下载藏品：%1 → %2")
                    .arg(conn.address().display(), QDir::toNativeSeparators(file)));
    CollectionTransfer::Report report;
    StoreError error;
    if (!CollectionTransfer::download(conn, emptyCollection, file, progressLine(), &report,
                                      &error)) {
        say(stderr, QStringLiteral("下载没有完成，没有留下文件：") + error.description());
        return ToolOutput::Failure;
    }
    tellReport(report);
    return ToolOutput::Success;
}

} // namespace

int run(const QString& from, const QString& to, const QString& emptyCollection)
{
    const bool fromServer = ServerAddress::isServerAddress(from);
    const bool toServer = ServerAddress::isServerAddress(to);
    if (!fromServer && !toServer)
        return ToolOutput::usageError(
            QStringLiteral("--copy-collection 的两端至少有一端是服务器地址（postgresql://…）；"
                           "文件之间的复制请使用“备份数据库”。"));
    // A wrong address is told before anything is opened.
    for (const QString& end : {from, to}) {
        ServerAddress address;
        StoreError error;
        if (ServerAddress::isServerAddress(end) && !ServerAddress::parse(end, &address, &error)) {
            say(stderr, error.description());
            return ToolOutput::Failure;
        }
    }
    if (!fromServer)
        return upload(QFileInfo(from).absoluteFilePath(), to);
    std::unique_ptr<ServerConnection> source;
    if (!connectTo(from, &source))
        return ToolOutput::Failure;
    if (!toServer)
        return download(*source, QFileInfo(to).absoluteFilePath(), emptyCollection);
    // Server to server, through a file of our own that goes away after.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        say(stderr, QStringLiteral("无法建立临时文件夹：%1").arg(scratch.errorString()));
        return ToolOutput::Failure;
    }
    const QString between = scratch.filePath(QStringLiteral("collection.dat"));
    // The scratch file goes away with scratch when run returns, after the upload has read it; a
    // failed download returns its own code without trying the upload.
    const int got = download(*source, between, emptyCollection);
    return got == ToolOutput::Success ? upload(between, to) : got;
}

} // namespace CollectionCopyCommand
