/*
 * Carries one save's attachment files from their sources into month folders under the attachment
 * folder, in steps that survive a kill at any point. stage() copies each source into a private
 * save folder created on first use, setTarget() gives each copy a month and name, prepare() writes
 * and flushes a manifest that names the item before the caller commits its rows, and place() then
 * moves the copies without replacing anything. discard() and the destructor remove whatever is
 * still staged. sweep(), run at start, reads each leftover manifest and finishes or removes that
 * save according to the item's stored list.
 */
#include "store/attachments/AttachmentStaging.h"

#include "files/FileError.h"
#include "files/FileSystem.h"
#include "store/database/ItemTable.h"
#include "store/model/Item.h"
#include "store/model/StoreLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One buffer of this size is allocated per stage() call, and each read asks for at most this many
// bytes.
constexpr qint64 ChunkSize = 1 << 20;
const QString ManifestName = QStringLiteral("manifest");
// A manifest has this line, then "item <id>", then one line per file (staged name, tab,
// percent-encoded month, tab, percent-encoded name), then the end line; readManifest accepts
// nothing less.
const QByteArray ManifestHead = "xiulan-staging 1";
const QByteArray ManifestEnd = "end";

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Only the kinds named here are told apart; block devices, character devices and any other type
// are all reported as Device. Callers pass modes from stat or fstat, which follow links.
AttachmentStaging::SourceKind kindOf(mode_t mode)
{
    using SK = AttachmentStaging::SourceKind;
    if (S_ISREG(mode))
        return SK::Regular;
    if (S_ISDIR(mode))
        return SK::Folder;
    if (S_ISFIFO(mode))
        return SK::Pipe;
    if (S_ISSOCK(mode))
        return SK::Socket;
    return SK::Device;
}

// 0 or the system's error number.
int syncFolder(const QString& path)
{
    FileError error;
    return FileSystem::syncFolder(path, &error) ? 0 : error.errorNumber();
}

// 0 or the error number of mkdir; an existing folder is no error.
int makeFolder(const QString& path)
{
    // mkdir creates one level only, so callers create the parent first.
    if (::mkdir(native(path).constData(), 0777) == 0)
        return 0;
    const int err = errno;
    struct stat st;
    // An existing folder counts as success, but an existing non-folder is reported as ENOTDIR so
    // the caller sees why the path is unusable.
    if (err == EEXIST && ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    return err == EEXIST ? ENOTDIR : err;
}

// Moves from to to, never over a file found there (EEXIST then); 0 or the
// system's error number. A committed save's file has to reach its place, so
// any link failure still leaves the rename after a check. The caller flushes
// each month folder once, after all its files.
int moveNoReplace(const QString& from, const QString& to)
{
    // The folder flush is left to the caller. Renaming when linking fails still keeps the
    // no-replace rule after a check.
    FileSystem::Placing how;
    how.flushFolder = false;
    how.renameWhenLinkFails = true;
    FileError error;
    return FileSystem::placeWithoutReplacing(from, to, &error, how) ? 0 : error.errorNumber();
}

// Compares device and inode without following links. After a move that linked the target but was
// killed before unlinking the source, both names share one inode. A missing path gives false.
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa, sb;
    return ::lstat(native(a).constData(), &sa) == 0 && ::lstat(native(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString stagingRoot(const QString& attachmentFolder)
{
    return attachmentFolder + QLatin1Char('/') + QLatin1String(AttachmentStaging::FolderName);
}

QString monthFolderPath(const QString& attachmentFolder, const QString& month)
{
    return attachmentFolder + QLatin1Char('/') + month;
}

struct ManifestEntry {
    QString staged; // file name inside the save's folder
    QString month;
    QString name;
};

// Rejects empty names, "." and ".." as well as names with a slash, so a joined path stays inside
// its folder.
bool plainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/'));
}

// The entries of a complete manifest; false when there is none or it was cut
// short (the save never reached its commit).
bool readManifest(const QString& folder, qint64* itemId, QList<ManifestEntry>* entries)
{
    QFile file(folder + QLatin1Char('/') + ManifestName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A month must be exactly six digits.
    static const QRegularExpression monthName(QStringLiteral("^[0-9]{6}$"));
    // A file written by prepare ends in a newline, so the split leaves a last empty element; the
    // end line is found before it is reached.
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 3 || lines.first() != ManifestHead)
        return false;
    const QList<QByteArray> head = lines.at(1).split(' ');
    bool ok = false;
    if (head.size() != 2 || head.first() != "item")
        return false;
    *itemId = head.at(1).toLongLong(&ok);
    if (!ok)
        return false;
    // An empty or malformed entry line fails the split check. Running out of lines without the end
    // line falls through to false: the write was cut short, and the save counts as uncommitted.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line == ManifestEnd)
            return true;
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 3)
            return false;
        // The staged name is taken as written, since prepare writes it without percent-encoding;
        // the month and name are decoded to match prepare's encoding.
        const ManifestEntry entry{QString::fromUtf8(parts.at(0)),
                                  QString::fromUtf8(QByteArray::fromPercentEncoding(parts.at(1))),
                                  QString::fromUtf8(QByteArray::fromPercentEncoding(parts.at(2)))};
        // Names inside their folders only: a list that reaches elsewhere is no list of ours.
        if (!plainName(entry.staged) || !plainName(entry.name) ||
            !monthName.match(entry.month).hasMatch())
            return false;
        entries->append(entry);
    }
    return false;
}

// Removes a path that is not a folder, or a folder with what it holds (links
// are removed, never followed).
bool removeEntry(const QString& path)
{
    struct stat st;
    // lstat, so a link is removed itself and never followed. A path already gone counts as
    // removed.
    if (::lstat(native(path).constData(), &st) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode))
        return QDir(path).removeRecursively();
    return ::unlink(native(path).constData()) == 0;
}

// One save's folder at the next start.
void sweepFolder(Database& db, const QString& attachmentFolder, const QString& folder,
                 AttachmentStaging::SweepResult* result)
{
    // A first pass places the files the committed item names, and a second pass removes everything
    // else except files that could not be placed.
    qint64 itemId = 0;
    QList<ManifestEntry> entries;
    QStringList named; // staged files the committed item names
    QStringList kept;  // named files that could not be placed
    // Without a complete manifest the save never reached its commit, so nothing is placed and the
    // second pass removes all of it.
    if (readManifest(folder, &itemId, &entries)) {
        Item item;
        StoreError error;
        if (ItemTable::load(db, itemId, &item, &error)) {
            const QStringList stored = item.attachments();
            for (const ManifestEntry& e : std::as_const(entries)) {
                // Compared in the same "month\name" form that storedName() produces, for example
                // "202401\a.txt" for month "202401" and name "a.txt".
                if (stored.contains(e.month + QLatin1Char('\\') + e.name))
                    named.append(e.staged);
            }
        } else if (!error.isRowDeleted()) {
            // Whether the save committed cannot be told now: keep everything.
            qCWarning(lcStore) << "staged save not swept:" << folder << error.description();
            // The whole folder, manifest included, stays for a later start.
            result->leftBehind.append(folder);
            return;
        }
        for (const ManifestEntry& e : std::as_const(entries)) {
            if (!named.contains(e.staged))
                continue;
            const QString staged = folder + QLatin1Char('/') + e.staged;
            const QString target =
                monthFolderPath(attachmentFolder, e.month) + QLatin1Char('/') + e.name;
            // A staged file already gone was moved into place before the kill.
            if (!FileSystem::existsOrLink(staged))
                continue; // moved before the kill
            // The target already has this file's inode, so removing the staged name completes the
            // move.
            if (sameFile(staged, target)) {
                ::unlink(native(staged).constData()); // a move cut between link and unlink
                continue;
            }
            // Its result is not checked; a missing month folder makes the move below fail and get
            // reported.
            makeFolder(monthFolderPath(attachmentFolder, e.month));
            // Fails with EEXIST when another file has taken the name since the save.
            const int err = moveNoReplace(staged, target);
            if (err != 0) {
                qCWarning(lcStore) << "staged file not placed:" << staged << "->" << target << err;
                result->leftBehind.append(staged);
                kept.append(e.staged);
                continue;
            }
            // Flushed after each placed file, so a placed file's entry reaches the disk before the
            // next one is moved.
            syncFolder(monthFolderPath(attachmentFolder, e.month));
            ++result->placed;
        }
    }

    // Second pass: files the item does not name, files of uncommitted saves and stray entries are
    // removed; kept files stay, and so does the manifest while anything stays.
    const QDir dir(folder);
    bool keep = false;
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        if (kept.contains(name)) {
            keep = true; // with its manifest, for the next try
            continue;
        }
        // The manifest is removed last, only once nothing else remains, so an interrupted sweep
        // still finds it.
        if (name == ManifestName)
            continue;
        if (removeEntry(path)) {
            ++result->removed;
        } else {
            keep = true;
            result->leftBehind.append(path);
        }
    }
    if (keep)
        return;
    const QString manifest = dir.filePath(ManifestName);
    // rmdir fails if anything was left, and the folder is then reported.
    if (!removeEntry(manifest) || ::rmdir(native(folder).constData()) != 0)
        result->leftBehind.append(folder);
}

} // namespace

// The system's reason text is looked up only for a nonzero error number and is empty otherwise.
QString AttachmentStaging::Error::description() const
{
    const QString system = systemError ? FileError::reasonText(systemError) : QString();
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::Source:
        switch (source) {
        case SourceKind::Regular:
        // A regular source reported as a source error can only be one that vanished, so it shares
        // the not-found text.
        case SourceKind::Missing:
            return QStringLiteral("找不到文件“%1”").arg(path);
        case SourceKind::Folder:
            return QStringLiteral("“%1”是文件夹，不是普通文件").arg(path);
        case SourceKind::Pipe:
            return QStringLiteral("“%1”是命名管道，不是普通文件").arg(path);
        case SourceKind::Device:
            return QStringLiteral("“%1”是设备文件，不是普通文件").arg(path);
        case SourceKind::Socket:
            return QStringLiteral("“%1”是套接字，不是普通文件").arg(path);
        case SourceKind::LinkLoop:
            return QStringLiteral("“%1”是循环的符号链接，找不到它最终指向的文件").arg(path);
        case SourceKind::Unreadable:
            return QStringLiteral("无法读取文件“%1”：%2").arg(path, system);
        }
        break;
    case Kind::Read:
        return QStringLiteral("读取文件“%1”时出错：%2").arg(path, system);
    case Kind::Write:
        return QStringLiteral("写入“%1”时出错：%2").arg(path, system);
    case Kind::Move:
        return QStringLiteral("无法把附件文件移到“%1”：%2").arg(path, system);
    case Kind::NameTaken:
        return QStringLiteral("“%1”已被其他文件占用").arg(path);
    case Kind::Cancelled:
        return QStringLiteral("已取消复制附件文件");
    }
    return {};
}

AttachmentStaging::AttachmentStaging(const QString& attachmentFolder)
    : m_attachmentFolder(attachmentFolder)
{
}

// After place() has cleared the list and the folder path, this removes nothing the sweep still
// needs.
AttachmentStaging::~AttachmentStaging()
{
    discard();
}

// An empty path is treated as ENOENT without calling stat. stat follows links: ELOOP gives
// LinkLoop; ENOENT and ENOTDIR give Missing (for example "a/b" where a is a file); any other error
// gives Unreadable.
AttachmentStaging::SourceKind AttachmentStaging::sourceKind(const QString& path, int* systemError)
{
    struct stat st;
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0) {
        const int err = path.isEmpty() ? ENOENT : errno;
        if (systemError)
            *systemError = err;
        if (err == ELOOP)
            return SourceKind::LinkLoop;
        return err == ENOENT || err == ENOTDIR ? SourceKind::Missing : SourceKind::Unreadable;
    }
    return kindOf(st.st_mode);
}

// Does nothing once the save folder exists. The attachment folder and the staging root are made in
// that order, because makeFolder creates one level at a time. mkdtemp then creates a uniquely
// named save folder.
bool AttachmentStaging::ensureFolder(Error* error)
{
    if (!m_folder.isEmpty())
        return true;
    const QString root = stagingRoot(m_attachmentFolder);
    for (const QString& folder : {m_attachmentFolder, root}) {
        if (const int err = makeFolder(folder)) {
            if (error)
                *error = {Error::Kind::Write, SourceKind::Regular, folder, err};
            return false;
        }
    }
    QByteArray pattern = native(root + QStringLiteral("/save-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        if (error)
            *error = {Error::Kind::Write, SourceKind::Regular, root, errno};
        return false;
    }
    m_folder = QFile::decodeName(pattern);
    return true;
}

// The kind is checked by path first, so a pipe or device is refused without being opened. It is
// checked again with fstat on the opened descriptor, because the path can change in between.
int AttachmentStaging::stage(const QString& sourcePath, const Progress& progress, Error* error)
{
    auto fail = [error](Error::Kind kind, const QString& path, int err,
                        SourceKind source = SourceKind::Regular) {
        if (error)
            *error = {kind, source, path, err};
        return -1;
    };
    int err = 0;
    const SourceKind kind = sourceKind(sourcePath, &err);
    if (kind != SourceKind::Regular)
        return fail(Error::Kind::Source, sourcePath, err, kind);
    if (!ensureFolder(error))
        return -1;

    // Non-blocking: a source that became a pipe since it was looked at does
    // not hold the save; it is refused below.
    const int in =
        ::open(native(sourcePath).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) {
        err = errno;
        return err == ELOOP ? fail(Error::Kind::Source, sourcePath, err, SourceKind::LinkLoop)
                            : fail(Error::Kind::Read, sourcePath, err);
    }
    struct stat st;
    if (::fstat(in, &st) != 0) {
        err = errno;
        ::close(in);
        return fail(Error::Kind::Read, sourcePath, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(in);
        return fail(Error::Kind::Source, sourcePath, 0, kindOf(st.st_mode));
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Numbered from one by list position. For example, with two files staged the copy is "3.part"
    // and the returned index is 2. A failed stage appends nothing and unlinks its copy, so the
    // next call reuses the number; O_EXCL never writes over a file that is there.
    const QString staged =
        m_folder + QLatin1Char('/') + QString::number(m_files.size() + 1) + QStringLiteral(".part");
    const int out =
        ::open(native(staged).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        err = errno;
        ::close(in);
        return fail(Error::Kind::Write, staged, err);
    }

    Error failure;
    FileError written;
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    qint64 copied = 0;
    // For a 2.5 MiB source the reads return 1 MiB, 1 MiB, 0.5 MiB, then 0, and progress sees
    // 1048576, 2097152 and 2621440. An interrupted read is retried.
    while (true) {
        const ssize_t n = ::read(in, buffer.data(), size_t(ChunkSize));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failure = {Error::Kind::Read, SourceKind::Regular, sourcePath, errno};
            break;
        }
        if (n == 0)
            break;
        if (!FileSystem::writeAll(out, buffer.constData(), n, staged, &written)) {
            failure = {Error::Kind::Write, SourceKind::Regular, staged, written.errorNumber()};
            break;
        }
        copied += n;
        if (progress && !progress(copied)) {
            failure = {Error::Kind::Cancelled, SourceKind::Regular, sourcePath, 0};
            break;
        }
    }
    // The copy reaches the disk before the commit can name it.
    if (!failure.isError() && !FileSystem::syncFile(out, staged, &written))
        failure = {Error::Kind::Write, SourceKind::Regular, staged, written.errorNumber()};
    // A close failure is recorded only when nothing failed earlier, so the first cause is the one
    // reported.
    if (::close(out) != 0 && !failure.isError())
        failure = {Error::Kind::Write, SourceKind::Regular, staged, errno};
    ::close(in);
    // On any failure, cancellation included, the partial copy is unlinked.
    if (failure.isError()) {
        ::unlink(native(staged).constData());
        if (error)
            *error = failure;
        return -1;
    }
    // The month and name stay empty until setTarget().
    m_files.append({staged, QString(), QString()});
    return int(m_files.size() - 1);
}

QString AttachmentStaging::targetPath(const File& file) const
{
    return monthFolderPath(m_attachmentFolder, file.month) + QLatin1Char('/') + file.name;
}

// Planned targets of this save are checked first, then the disk. Only ENOENT counts as free, so
// any other lstat error reports the name as taken, and so does a dangling link.
bool AttachmentStaging::isFree(const QString& month, const QString& fileName) const
{
    for (const File& file : m_files) {
        if (file.month == month && file.name == fileName)
            return false;
    }
    struct stat st;
    const QString path = monthFolderPath(m_attachmentFolder, month) + QLatin1Char('/') + fileName;
    return ::lstat(native(path).constData(), &st) != 0 && errno == ENOENT;
}

// An index out of range is ignored. An empty month leaves the file without a target, and prepare
// then removes it.
void AttachmentStaging::setTarget(int index, const QString& month, const QString& fileName)
{
    if (index < 0 || index >= m_files.size())
        return;
    m_files[index].month = month;
    m_files[index].name = fileName;
}

QString AttachmentStaging::storedName(int index) const
{
    if (index < 0 || index >= m_files.size() || m_files.at(index).month.isEmpty())
        return {};
    return m_files.at(index).month + QLatin1Char('\\') + m_files.at(index).name;
}

// The manifest is built in memory first. Files without a target are unlinked here, and the staged
// field holds only the file name inside the save folder.
bool AttachmentStaging::prepare(qint64 itemId, Error* error)
{
    auto fail = [error](const QString& path, int err) {
        if (error)
            *error = {Error::Kind::Write, SourceKind::Regular, path, err};
        return false;
    };
    QByteArray manifest = ManifestHead + "\nitem " + QByteArray::number(itemId) + '\n';
    QStringList months;
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        File& file = m_files[i];
        if (file.month.isEmpty()) {
            // Not to be placed: gone before the list can name it.
            ::unlink(native(file.staged).constData());
            continue;
        }
        if (!months.contains(file.month))
            months.append(file.month);
        manifest +=
            QFile::encodeName(file.staged.mid(file.staged.lastIndexOf(QLatin1Char('/')) + 1)) +
            '\t' + file.month.toUtf8().toPercentEncoding() + '\t' +
            file.name.toUtf8().toPercentEncoding() + '\n';
    }
    // With no save folder or no file to place, no manifest is written; place() then moves nothing
    // and discard() clears the folder.
    if (m_folder.isEmpty() || months.isEmpty()) {
        m_prepared = true;
        return true; // nothing to place
    }
    manifest += ManifestEnd + '\n';

    // Month folders exist before the commit, so place() does not have to create them.
    for (const QString& month : std::as_const(months)) {
        if (const int err = makeFolder(monthFolderPath(m_attachmentFolder, month)))
            return fail(monthFolderPath(m_attachmentFolder, month), err);
    }
    const QString path = m_folder + QLatin1Char('/') + ManifestName;
    // O_EXCL: a manifest already in the folder is never overwritten, and that call fails with
    // EEXIST.
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(path, errno);
    FileError written;
    // A partial manifest is unlinked; even if it stayed, the sweep would read it as cut short and
    // therefore uncommitted.
    if (!FileSystem::writeAll(fd, manifest.constData(), manifest.size(), path, &written) ||
        !FileSystem::syncFile(fd, path, &written)) {
        ::close(fd);
        ::unlink(native(path).constData());
        return fail(path, written.errorNumber());
    }
    if (::close(fd) != 0)
        return fail(path, errno);
    // The staged files and the manifest, their folders and the month folders
    // are on disk before the commit can name them.
    for (const QString& folder :
         QStringList{m_folder, stagingRoot(m_attachmentFolder), m_attachmentFolder}) {
        if (const int err = syncFolder(folder))
            return fail(folder, err);
    }
    m_prepared = true;
    return true;
}

// Returns one Placement per file with a target, in staging order. Without a successful prepare()
// each gets EINVAL and is reported as a Move error.
QList<AttachmentStaging::Placement> AttachmentStaging::place()
{
    QList<Placement> out;
    QStringList months;
    bool allPlaced = true;
    for (File& file : m_files) {
        if (file.month.isEmpty())
            continue;
        Placement p;
        p.storedName = file.month + QLatin1Char('\\') + file.name;
        const QString target = targetPath(file);
        int err = EINVAL;
        if (m_prepared)
            err =
                FileSystem::existsOrLink(file.staged) ? moveNoReplace(file.staged, target) : ENOENT;
        // A cleared staged path marks the file as placed, so discard() will not unlink it.
        if (err == 0) {
            if (!months.contains(file.month))
                months.append(file.month);
            file.staged.clear();
        } else {
            allPlaced = false;
            // EEXIST becomes NameTaken without a system error; any other error becomes Move.
            p.error = {err == EEXIST ? Error::Kind::NameTaken : Error::Kind::Move,
                       SourceKind::Regular, target, err == EEXIST ? 0 : err};
            qCWarning(lcStore) << "staged file not placed:" << file.staged << target << err;
        }
        out.append(p);
    }
    // Each month folder is flushed once after all its moves. A failure is only logged, because the
    // files are already in place.
    for (const QString& month : std::as_const(months)) {
        if (const int err = syncFolder(monthFolderPath(m_attachmentFolder, month)))
            qCWarning(lcStore) << "month folder not synced:" << month << err;
    }
    if (allPlaced) {
        m_files.clear();
        discard(); // the manifest and the folder
    } else {
        // What stays is the sweep's to place at the next start.
        m_files.clear();
        m_folder.clear();
    }
    return out;
}

// Paths that are already unlinked give ENOENT, which is not reported. Clearing the prepared flag
// stops a later place() from moving anything.
void AttachmentStaging::discard()
{
    for (const File& file : std::as_const(m_files)) {
        if (!file.staged.isEmpty() && ::unlink(native(file.staged).constData()) != 0 &&
            errno != ENOENT)
            qCWarning(lcStore) << "staged file not removed:" << file.staged;
    }
    m_files.clear();
    m_prepared = false;
    if (m_folder.isEmpty())
        return;
    ::unlink(native(m_folder + QLatin1Char('/') + ManifestName).constData());
    if (::rmdir(native(m_folder).constData()) != 0)
        qCWarning(lcStore) << "staging folder not removed:" << m_folder;
    m_folder.clear();
    // The common folder goes when no other save's files are in it.
    ::rmdir(native(stagingRoot(m_attachmentFolder)).constData());
}

// A missing root returns an empty result. A root that is not a folder, such as a file or a link,
// is unlinked and counted as removed.
AttachmentStaging::SweepResult AttachmentStaging::sweep(Database& db,
                                                        const QString& attachmentFolder)
{
    SweepResult result;
    const QString root = stagingRoot(attachmentFolder);
    struct stat st;
    if (::lstat(native(root).constData(), &st) != 0)
        return result;
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(native(root).constData()) == 0)
            ++result.removed;
        else
            result.leftBehind.append(root);
        return result;
    }
    const QDir dir(root);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        // lstat, so a link to a folder is removed rather than swept.
        if (::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            sweepFolder(db, attachmentFolder, path, &result);
        } else if (removeEntry(path)) {
            ++result.removed;
        } else {
            result.leftBehind.append(path);
        }
    }
    ::rmdir(native(root).constData());
    // Logs only when the sweep found something.
    if (result.removed || result.placed || !result.leftBehind.isEmpty())
        qCInfo(lcStore) << "staging swept:" << result.removed << "removed," << result.placed
                        << "placed," << result.leftBehind.size() << "left";
    return result;
}
