#include "store/copies/BackupCopy.h"

#include "files/FileCopy.h"
#include "files/FileError.h"
#include "files/FileSystem.h"
#include "files/TemporaryFile.h"
#include "store/copies/DatabaseCopy.h"
#include "store/database/Database.h"
#include "store/model/StoreLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <unistd.h>

namespace {

// Inside an attachment folder that a backup made, while the backup runs.
const QString UnfinishedMark = QStringLiteral(".xiulan-backup-unfinished");
const QString Stopped = QStringLiteral("备份已取消");
// Progress is told within a file at most once per this many bytes.
constexpr qint64 ProgressChunk = qint64(16) << 20;

struct PlannedFile {
    QString source;
    QString target;
    QString name; // "YYYYMM\name"
    qint64 size = 0;
};

// The temporaries earlier versions left: ".backup-N.part" beside an
// attachment copy.
void removeOlderTemporaries(const QString& folder)
{
    static const QRegularExpression older(QStringLiteral("^\\.backup-\\d+\\.part$"));
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".backup-*.part")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (older.match(name).hasMatch())
            ::unlink(FileSystem::encoded(folder + QLatin1Char('/') + name).constData());
    }
}

void sweepTemporaries(const QString& root)
{
    QStringList folders{root};
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isSymLink())
            folders.append(it.filePath());
    }
    for (const QString& folder : folders) {
        TemporaryFile::removeStale(folder);
        removeOlderTemporaries(folder);
    }
}

bool markUnfinished(const QString& folder)
{
    QFile mark(folder + QLatin1Char('/') + UnfinishedMark);
    if (!mark.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    mark.close();
    return FileSystem::syncFolder(folder, nullptr);
}

} // namespace

namespace BackupCopy {

QString attachmentFolderOf(const QString& target)
{
    return target + QStringLiteral(".pics");
}

void removeLeftovers(const QString& target)
{
    if (FileSystem::existsOrLink(target))
        return;
    const QString folder = QFileInfo(target).absolutePath();
    TemporaryFile::removeStale(folder);
    // The fixed temporary names of earlier versions.
    static const QRegularExpression older(QStringLiteral("^\\.part\\d*$"));
    const QString base = QFileInfo(target).fileName();
    for (const QString& name :
         QDir(folder).entryList({base + QStringLiteral(".part*")}, QDir::Files | QDir::Hidden)) {
        if (name.startsWith(base) && older.match(name.mid(base.size())).hasMatch())
            ::unlink(FileSystem::encoded(folder + QLatin1Char('/') + name).constData());
    }
    const QString pictures = attachmentFolderOf(target);
    const QFileInfo info(pictures);
    if (!info.isDir() || info.isSymLink())
        return;
    if (QFileInfo::exists(pictures + QLatin1Char('/') + UnfinishedMark)) {
        // Made by a backup whose database never took its name: all of it is ours.
        if (!QDir(pictures).removeRecursively())
            qCWarning(lcStore) << "the unfinished backup" << pictures << "was not removed whole";
        return;
    }
    sweepTemporaries(pictures);
}

Result run(Database& source, const QString& target, const QString& attachmentFolder,
           const ProgressFn& progress)
{
    Result result;
    removeLeftovers(target);
    if (FileSystem::existsOrLink(target)) {
        result.databaseError = FileError(FileError::Operation::Create, target, EEXIST).reason();
        return result;
    }

    DatabaseCopy database(source, target);
    if (progress) {
        database.setProgress([&progress, &result](qint64 done, qint64 total) {
            Progress p;
            p.stage = Progress::Stage::Database;
            p.filesTotal = 1;
            p.filesDone = done == total ? 1 : 0;
            p.bytesDone = done;
            p.bytesTotal = total;
            result.stopped = !progress(p);
            return !result.stopped;
        });
    }
    const bool made = database.makeUnchecked(&result.databaseError);
    if (result.stopped) {
        result.databaseError = Stopped;
        return result;
    }
    if (!made)
        return result;

    const QString pictures = attachmentFolderOf(target);
    bool ours = false;
    if (!QFileInfo::exists(pictures) && QDir().mkpath(pictures))
        ours = markUnfinished(pictures);
    auto dropPictures = [&] {
        if (ours)
            QDir(pictures).removeRecursively();
    };

    QString checkError;
    bool checked = false;
    if (ours) {
        // The check of the copy reads it again from the start and is the
        // longest step; it runs on its own connection beside the attachment
        // copy, which works on the disk more than on the processor. A folder
        // made here goes whole when the check fails. Should anything leave
        // this block early, std::jthread stops and joins the check.
        std::jthread checker([&database, &checkError, &checked](std::stop_token stop) {
            checked = database.check(&checkError, [&stop] { return !stop.stop_requested(); });
        });
        result.attachments = copyAttachments(attachmentFolder, pictures, progress);
        if (result.attachments.stopped)
            checker.request_stop();
        checker.join();
    } else {
        // A folder found there holds an older backup's attachments: it is
        // written to only after the check passed, so a failed check leaves
        // it as it was.
        checked = database.check(&checkError);
        if (checked)
            result.attachments = copyAttachments(attachmentFolder, pictures, progress);
    }
    if (result.attachments.stopped) {
        result.stopped = true;
        result.databaseError = Stopped;
        dropPictures();
        return result;
    }
    if (!checked) {
        result.databaseError = checkError;
        dropPictures();
        return result;
    }

    if (!database.placeWithoutReplacing(&result.databaseError)) {
        dropPictures();
        return result;
    }
    if (ours) {
        ::unlink(FileSystem::encoded(pictures + QLatin1Char('/') + UnfinishedMark).constData());
        FileSystem::syncFolder(pictures, nullptr);
    }
    return result;
}

QString AttachmentResult::description() const
{
    if (!error.isEmpty())
        return error;
    if (failures.isEmpty())
        return {};
    // The first few by name; the rest counted.
    constexpr int Shown = 10;
    QStringList named;
    for (int i = 0; i < failures.size() && i < Shown; ++i)
        named.append(QStringLiteral("%1——%2").arg(failures.at(i).name, failures.at(i).error));
    QString text = QStringLiteral("有 %1 个附件文件没有复制：").arg(failures.size()) +
                   named.join(QStringLiteral("；"));
    if (failures.size() > Shown)
        text += QStringLiteral("；等");
    return text;
}

AttachmentResult copyAttachments(const QString& folderGiven, const QString& destination,
                                 const ProgressFn& progress)
{
    AttachmentResult result;
    // The walk gives absolute paths; the names inside are taken against the same.
    const QString attachmentFolder = QFileInfo(folderGiven).absoluteFilePath();
    const QFileInfo root(attachmentFolder);
    if (!root.isDir()) {
        result.error =
            QStringLiteral("找不到附件文件夹“%1”").arg(QDir::toNativeSeparators(attachmentFolder));
        return result;
    }

    // The plan first, so that the progress knows the totals.
    const QDir::Filters filters =
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    QStringList folders;
    QList<PlannedFile> files;
    qint64 bytesTotal = 0;
    const QFileInfoList top =
        QDir(attachmentFolder)
            .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    const QDir base(attachmentFolder);
    for (const QFileInfo& month : top) {
        if (month.isSymLink())
            continue;
        folders.append(month.fileName());
        QDirIterator it(month.filePath(), filters, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const QString relative = base.relativeFilePath(info.filePath());
            if (info.isDir()) {
                if (!info.isSymLink())
                    folders.append(relative);
                continue;
            }
            if (!info.isFile())
                continue;
            PlannedFile f;
            f.source = info.filePath();
            f.target = destination + QLatin1Char('/') + relative;
            f.name = QString(relative).replace(QLatin1Char('/'), QLatin1Char('\\'));
            f.size = info.size();
            bytesTotal += f.size;
            files.append(f);
        }
    }
    // Parents before their children, whatever order the walk gave.
    std::sort(folders.begin(), folders.end());

    Progress p;
    p.stage = Progress::Stage::Attachments;
    p.filesTotal = files.size();
    p.bytesTotal = bytesTotal;
    auto goOn = [&] {
        if (progress && !progress(p))
            result.stopped = true;
        return !result.stopped;
    };
    if (!goOn())
        return result;

    QDir().mkpath(destination);
    for (const QString& folder : folders)
        QDir().mkpath(destination + QLatin1Char('/') + folder);

    for (const PlannedFile& f : files) {
        const qint64 before = p.bytesDone;
        FileCopy::Options options;
        options.replace = true;
        // A file that replaces one of the same name is on the disk before
        // it does; new ones are flushed all at once below.
        options.sync = FileSystem::existsOrLink(f.target);
        options.copied = [&](qint64 n) {
            p.bytesDone += n;
            return f.size <= ProgressChunk || goOn();
        };
        FileError error;
        if (FileCopy::copy(f.source, f.target, options, &error)) {
            ++result.filesCopied;
            result.bytesCopied += p.bytesDone - before;
        } else if (!result.stopped) {
            result.failures.append({f.name, error.reason()});
        }
        if (result.stopped)
            break;
        // A failed or changed file still counts as done for the progress.
        p.bytesDone = before + f.size;
        ++p.filesDone;
        if (!goOn())
            break;
    }
    FileError syncError;
    if (result.stopped)
        return result;
    if (!files.isEmpty() && !FileSystem::syncFileSystem(destination, &syncError))
        result.error = syncError.description();
    return result;
}

} // namespace BackupCopy
