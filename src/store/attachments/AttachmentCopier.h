#pragma once

#include "store/attachments/AttachmentStaging.h"

#include <QDate>
#include <QString>
#include <QStringList>

// Brings the files chosen while editing into the attachment folder under
// their stored names, through the staging folder of the save: each source is
// copied there first (on any thread), gets its stored name once the item's id
// is known, and is moved into its month folder after the commit. Whatever was
// not placed is removed when the copier goes.
class AttachmentCopier {
public:
    static constexpr int NamePartLength = 200;   // characters of the source name kept
    static constexpr int MaxFileNameBytes = 255; // the file system's limit

    AttachmentCopier(const QString& dataPath, const QDate& date);

    // The end of the source file's name, at most 200 characters, with "|",
    // ":" and "\" replaced; empty when the path names no file.
    static QString namePart(const QString& sourcePath);
    // "<id>_<part>" for k 0, else "<id>_<k>_<part>", the part shortened at its
    // front until the name fits the file system's limit.
    static QString fileName(qint64 id, int k, const QString& namePart);

    // Copies one source into the staging folder; its number, -1 on failure.
    int stage(const QString& sourcePath, const AttachmentStaging::Progress& progress = {},
              AttachmentStaging::Error* error = nullptr);
    // Gives a staged file its stored name ("YYYYMM\<id>_[k_]<part>"): the
    // smallest k whose name is free in the month folder and not in taken;
    // empty when no name is free (the file is then not placed).
    QString name(int staged, qint64 id, const QStringList& taken);
    // The copy of staged file number staged, until it is placed.
    QString stagedPath(int staged) const { return m_staging.stagedPath(staged); }
    // Before the commit: the month folder and the list of where each file
    // goes reach the disk.
    bool prepare(qint64 id, AttachmentStaging::Error* error);
    // After the commit: the staged files into their month folders.
    QList<AttachmentStaging::Placement> place() { return m_staging.place(); }
    // A save that failed: every staged file goes.
    void discard() { m_staging.discard(); }

private:
    QString m_dataPath;
    QDate m_date;
    AttachmentStaging m_staging;
    QStringList m_sources; // per staged file
};
