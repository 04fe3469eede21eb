/*
 * Makes a backup: run clears what an interrupted backup left at the target, copies the database
 * through DatabaseCopy, copies the attachment folders into the ".pics" folder beside it, and only
 * then places the database under its name. A mark file inside a ".pics" folder that this run
 * created flags it as unfinished until the database is in place, so removeLeftovers can later
 * delete such a folder whole. copyAttachments plans every file first, so progress knows the
 * totals, then copies each one and flushes the file system once at the end.
 */
#include "store/BackupCopy.h"

#include "files/FileCopy.h"
#include "files/FileError.h"
#include "files/FileSystem.h"
#include "files/TemporaryFile.h"
#include "store/Database.h"
#include "store/DatabaseCopy.h"
#include "store/StoreLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// Inside an attachment folder that a backup made, while the backup runs.
const QString UnfinishedMark = QStringLiteral(".xiulan-backup-unfinished");
// Progress is told within a file at most once per this many bytes.
constexpr qint64 ProgressChunk = qint64(16) << 20;

// The size is the one seen while planning; progress counts it even when the file changes before it
// is copied.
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
    // The glob preselects; the pattern keeps only names whose middle is all digits, so another
    // ".backup-x.part" is left alone.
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
        // The iterator does not follow links; a linked folder is not swept, so nothing outside the
        // tree is deleted.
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
    // NewOnly fails when the mark is already there, so true comes back only for a mark made now
    // and flushed with its folder.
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
    // When anything is at target, a dangling link included, nothing beside it is removed, and run
    // then reports the name as taken.
    if (FileSystem::existsOrLink(target))
        return;
    const QString folder = QFileInfo(target).absolutePath();
    TemporaryFile::removeStale(folder);
    // The fixed temporary names of earlier versions.
    static const QRegularExpression older(QStringLiteral("^\\.part\\d*$"));
    const QString base = QFileInfo(target).fileName();
    for (const QString& name :
         QDir(folder).entryList({base + QStringLiteral(".part*")}, QDir::Files | QDir::Hidden)) {
        // For target "b.db" the glob gives "b.db.part*"; "b.db.part" and "b.db.part3" match on the
        // suffix, "b.db.partial" does not.
        if (name.startsWith(base) && older.match(name.mid(base.size())).hasMatch())
            ::unlink(FileSystem::encoded(folder + QLatin1Char('/') + name).constData());
    }
    const QString pictures = attachmentFolderOf(target);
    const QFileInfo info(pictures);
    // A linked ".pics" or a plain file under that name is left alone.
    if (!info.isDir() || info.isSymLink())
        return;
    if (QFileInfo::exists(pictures + QLatin1Char('/') + UnfinishedMark)) {
        // Made by a backup whose database never took its name: all of it is ours.
        if (!QDir(pictures).removeRecursively())
            qCWarning(lcStore) << "the unfinished backup" << pictures << "was not removed whole";
        return;
    }
    // Otherwise only temporaries inside are swept and the copied files kept.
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
        // The lambda holds progress by reference, which outlives database within run.
        database.setProgress([&progress](qint64 done, qint64 total) {
            Progress p;
            p.stage = Progress::Stage::Database;
            p.filesTotal = 1;
            // The database stage counts as one file, done once done equals total.
            p.filesDone = done == total ? 1 : 0;
            p.bytesDone = done;
            p.bytesTotal = total;
            progress(p);
        });
    }
    if (!database.make(&result.databaseError))
        return result;

    const QString pictures = attachmentFolderOf(target);
    bool ours = false;
    // ours holds only when this run created and marked the folder; a folder found already there is
    // copied into but never removed here.
    if (!QFileInfo::exists(pictures) && QDir().mkpath(pictures))
        ours = markUnfinished(pictures);
    // Attachments are copied before the database is placed, so the database name appears only
    // after them; attachment failures do not stop the placement.
    result.attachments = copyAttachments(attachmentFolder, pictures, progress);

    if (!database.placeWithoutReplacing(&result.databaseError)) {
        if (ours)
            QDir(pictures).removeRecursively();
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
    // A whole-step error wins over the list of failed files.
    if (!error.isEmpty())
        return error;
    if (failures.isEmpty())
        return {};
    // The first few by name; the rest counted.
    constexpr int Shown = 10;
    QStringList named;
    // With 12 failures the text gives the count 12, names the first 10 and ends with the trailing
    // marker.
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
            // Skips entries that are neither folders nor files, such as dangling links.
            if (!info.isFile())
                continue;
            PlannedFile f;
            f.source = info.filePath();
            f.target = destination + QLatin1Char('/') + relative;
            // "202301/a.jpg" becomes "202301\a.jpg".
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
    if (progress)
        progress(p);

    QDir().mkpath(destination);
    // The results are not checked; a folder that cannot be made shows up as failures of its files.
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
            // Progress within a file is told only for files over 16 MiB (16 << 20 bytes); smaller
            // ones report once, when finished.
            if (progress && f.size > ProgressChunk)
                progress(p);
            return true;
        };
        FileError error;
        if (FileCopy::copy(f.source, f.target, options, &error)) {
            ++result.filesCopied;
            // Counts the bytes the copy reported, which can differ from the planned size.
            result.bytesCopied += p.bytesDone - before;
        } else {
            result.failures.append({f.name, error.reason()});
        }
        // A failed or changed file still counts as done for the progress.
        p.bytesDone = before + f.size;
        ++p.filesDone;
        if (progress)
            progress(p);
    }
    FileError syncError;
    // One flush for all new files, skipped when nothing was planned; its error goes into error,
    // which description shows instead of the list.
    if (!files.isEmpty() && !FileSystem::syncFileSystem(destination, &syncError))
        result.error = syncError.description();
    return result;
}

} // namespace BackupCopy
