/*
 * Copies attachment files into a month folder under a data path and names each copy after an item
 * id, a collision counter and the tail of the source name, capped in UTF-8 bytes. copy() may be
 * called many times and records each successful target in m_copies. Afterwards flush() forces
 * those files and their folders to disk with fsync, or removeCopies() deletes them all, so a
 * failed edit leaves no copies that no item names.
 */
#include "editing/AttachmentCopier.h"
#include "editing/EditingLog.h"

#include "store/StorePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Each read moves at most 1 << 20 = 1048576 bytes.
constexpr qint64 ChunkSize = 1 << 20;
// Beyond this many taken names something else is wrong.
constexpr int MaxCounter = 100000;

// Opens the path read-only, with O_DIRECTORY for folders, and fsyncs it. Returns false when either
// open or fsync fails, and closes the descriptor in both cases. O_CLOEXEC keeps the descriptor out
// of any child process.
bool syncPath(const QString& path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

AttachmentCopier::AttachmentCopier(const QString& dataPath, const QDate& date, qint64 itemId)
    : m_dataPath(dataPath), m_date(date), m_itemId(itemId)
{
}

QString AttachmentCopier::namePart(const QString& sourcePath)
{
    // With no '/', lastIndexOf gives -1 and mid(0) keeps the whole string; "a/b/report.pdf" gives
    // "report.pdf", and a path ending in '/' gives an empty name.
    const QString name = sourcePath.mid(sourcePath.lastIndexOf(QLatin1Char('/')) + 1);
    // Counted in characters, so no character is cut in half.
    QList<uint> chars = name.toUcs4();
    // Keeps the last NamePartLength characters, so the end of the name with its extension survives
    // shortening.
    if (chars.size() > NamePartLength)
        chars = chars.mid(chars.size() - NamePartLength);
    QString part =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
    // "|" separates entries of fj, ":" and "\" would read as a full path or a folder.
    for (const QChar c : {QChar(u'|'), QChar(u':'), QChar(u'\\')})
        part.replace(c, QLatin1Char('_'));
    return part;
}

QString AttachmentCopier::fileName(qint64 id, int k, const QString& namePart)
{
    // Example: id 42 with k 0 gives "42_", and with k 3 gives "42_3_".
    QString prefix = QString::number(id) + QLatin1Char('_');
    if (k > 0)
        prefix += QString::number(k) + QLatin1Char('_');
    const qsizetype prefixBytes = prefix.toUtf8().size();
    QList<uint> chars = namePart.toUcs4();
    qsizetype bytes = prefixBytes + namePart.toUtf8().size();
    qsizetype drop = 0;
    // Drops characters from the front of the name part until prefix plus name fit in
    // MaxFileNameBytes, subtracting each code point's UTF-8 width (1 to 4 bytes). For example, 'é'
    // (0xE9) is below 0x800 and so counts 2. The loop stops once every character is dropped, even
    // if the prefix alone is still too long.
    while (bytes > MaxFileNameBytes && drop < chars.size()) {
        const uint c = chars.at(drop++);
        bytes -= c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    chars = chars.mid(drop);
    return prefix +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
}

bool AttachmentCopier::copy(const QString& sourcePath, QString* storedName, QString* error)
{
    const QFileInfo source(sourcePath);
    const QString part = namePart(sourcePath);
    // An empty name part, a missing source or a source that is not a regular file all report "file
    // not found".
    if (part.isEmpty() || !source.exists() || !source.isFile()) {
        if (error)
            *error = QStringLiteral("file not found");
        return false;
    }
    const QString folder = StorePaths::monthFolder(m_dataPath, m_date);
    // The result of mkpath is ignored: a folder that could not be made shows up as an open failure
    // in copyInto().
    QDir().mkpath(folder); // an existing folder is the normal case

    // Counters 0 through MaxCounter inclusive are tried, so at most 100001 names.
    for (int k = 0; k <= MaxCounter; ++k) {
        const QString name = fileName(m_itemId, k, part);
        const QString target = folder + QLatin1Char('/') + name;
        const QFileInfo existing(target);
        // isSymLink() catches dangling links, for which exists() is false because it follows the
        // link.
        if (existing.exists() || existing.isSymLink())
            continue;
        bool taken = false;
        // A failure with taken set means another writer took the name between the check and the
        // open, so the next counter is tried. Any other failure ends copy().
        if (copyInto(sourcePath, target, &taken, error)) {
            m_copies.append(target);
            *storedName = StorePaths::monthFolderName(m_date) + QLatin1Char('\\') + name;
            return true;
        }
        if (!taken)
            return false;
    }
    if (error)
        *error = QStringLiteral("no free name");
    return false;
}

bool AttachmentCopier::copyInto(const QString& sourcePath, const QString& target, bool* nameTaken,
                                QString* error)
{
    QFile in(sourcePath);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    QFile out(target);
    // NewOnly: a name that was taken meanwhile is never written over.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *nameTaken = QFileInfo(target).exists();
        if (error)
            *error = out.errorString();
        return false;
    }
    // Left uninitialised because read() fills it, and only the n bytes it returned are written.
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    bool ok = true;
    // The loop treats n < 0 as a read error, n == 0 as end of file, and a short write as a write
    // error.
    while (ok) {
        const qint64 n = in.read(buffer.data(), ChunkSize);
        if (n < 0) {
            ok = false;
            if (error)
                *error = in.errorString();
        } else if (n == 0) {
            break;
        } else if (out.write(buffer.constData(), n) != n) {
            ok = false;
            if (error)
                *error = out.errorString();
        }
    }
    // Pushes QFile's own buffer to the system; durability on disk comes later from flush() and its
    // fsync.
    if (ok && !out.flush()) {
        ok = false;
        if (error)
            *error = out.errorString();
    }
    out.close();
    if (!ok) {
        // A half-written copy would be a file that no item names.
        if (!QFile::remove(target))
            qCWarning(lcEditing) << "partial copy not removed:" << target;
    }
    return ok;
}

bool AttachmentCopier::flush(QString* error)
{
    // Collects each distinct folder once, so a folder shared by many copies is synced a single
    // time.
    QStringList folders;
    for (const QString& path : std::as_const(m_copies)) {
        if (!syncPath(path, false)) {
            if (error)
                *error = QStringLiteral("cannot write %1 to disk").arg(path);
            return false;
        }
        // The month folder, and the attachment folder in case it made the month folder.
        const QString folder = QFileInfo(path).absolutePath();
        for (const QString& f : {folder, QFileInfo(folder).absolutePath()}) {
            if (!folders.contains(f))
                folders.append(f);
        }
    }
    // Files are synced before their folders, and the folder fsync makes the new directory entries
    // durable. The first failure returns at once and leaves the rest unsynced.
    for (const QString& folder : std::as_const(folders)) {
        if (!syncPath(folder, true)) {
            if (error)
                *error = QStringLiteral("cannot write %1 to disk").arg(folder);
            return false;
        }
    }
    return true;
}

void AttachmentCopier::removeCopies()
{
    // Every recorded copy is attempted, and the list is cleared even when some removals fail;
    // those failures are only logged.
    for (const QString& path : std::as_const(m_copies)) {
        if (!QFile::remove(path))
            qCWarning(lcEditing) << "copied attachment not removed:" << path;
    }
    m_copies.clear();
}
