/*
 * Derives the stored names of attachments from their source file names, and wraps
 * AttachmentStaging with them. stage copies a source and records its path under the staged number
 * it gets. name later turns that path into a name that is free on disk and not in taken, and tells
 * the staging where the file goes. prepare, place and discard pass straight through to the
 * staging.
 */
#include "store/attachments/AttachmentCopier.h"

#include "store/attachments/StorePaths.h"

namespace {

// Beyond this many taken names something else is wrong.
constexpr int MaxCounter = 100000;

} // namespace

AttachmentCopier::AttachmentCopier(const QString& dataPath, const QDate& date)
    : m_dataPath(dataPath), m_date(date), m_staging(StorePaths::attachmentFolder(dataPath))
{
}

QString AttachmentCopier::namePart(const QString& sourcePath)
{
    // Only '/' splits folders here: "a/b\c.txt" gives "b\c.txt", which becomes "b_c.txt" below. A
    // path ending in '/' gives an empty part.
    const QString name = sourcePath.mid(sourcePath.lastIndexOf(QLatin1Char('/')) + 1);
    // Counted in characters, so no character is cut in half.
    QList<uint> chars = name.toUcs4();
    // The last 200 characters are kept, so the extension survives.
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
    QString prefix = QString::number(id) + QLatin1Char('_');
    if (k > 0)
        prefix += QString::number(k) + QLatin1Char('_');
    // The loop drops characters from the front of the part, taking off each one's UTF-8 length,
    // until the name fits or the part is empty. With prefix "12_" (3 bytes) and 100 three-byte
    // characters (300 bytes), the name is 48 bytes over, so 16 characters go.
    const qsizetype prefixBytes = prefix.toUtf8().size();
    QList<uint> chars = namePart.toUcs4();
    qsizetype bytes = prefixBytes + namePart.toUtf8().size();
    qsizetype drop = 0;
    while (bytes > MaxFileNameBytes && drop < chars.size()) {
        const uint c = chars.at(drop++);
        bytes -= c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    chars = chars.mid(drop);
    return prefix +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
}

int AttachmentCopier::stage(const QString& sourcePath, const AttachmentStaging::Progress& progress,
                            AttachmentStaging::Error* error)
{
    // A path that names no file fails as a missing source before anything is copied.
    if (namePart(sourcePath).isEmpty()) {
        if (error)
            *error = {AttachmentStaging::Error::Kind::Source,
                      AttachmentStaging::SourceKind::Missing, sourcePath, 0};
        return -1;
    }
    const int staged = m_staging.stage(sourcePath, progress, error);
    if (staged >= 0) {
        // m_sources grows with empty entries so that any staged number can index it; a number
        // never recorded reads back as empty in name.
        while (m_sources.size() <= staged)
            m_sources.append(QString());
        m_sources[staged] = sourcePath;
    }
    return staged;
}

QString AttachmentCopier::name(int staged, qint64 id, const QStringList& taken)
{
    const QString part = namePart(m_sources.value(staged));
    // A staged number with no recorded source gets no name.
    if (part.isEmpty())
        return {};
    const QString month = StorePaths::monthFolderName(m_date);
    // k runs from 0, which adds no counter, up to MaxCounter, and the first name that is neither
    // in taken nor present in the month folder wins. The month and the file are joined with a
    // backslash.
    for (int k = 0; k <= MaxCounter; ++k) {
        const QString file = fileName(id, k, part);
        const QString stored = month + QLatin1Char('\\') + file;
        // A name the item still lists, though its file is gone, stays its own.
        if (taken.contains(stored) || !m_staging.isFree(month, file))
            continue;
        m_staging.setTarget(staged, month, file);
        return stored;
    }
    return {};
}

bool AttachmentCopier::prepare(qint64 id, AttachmentStaging::Error* error)
{
    return m_staging.prepare(id, error);
}
