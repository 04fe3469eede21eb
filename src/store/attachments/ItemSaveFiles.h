#pragma once

#include "store/attachments/AttachmentCopier.h"
#include "store/model/AttachmentList.h"
#include "store/model/ItemSave.h"

#include <QPair>

// The files of one item save, through the steps every backend takes with
// them: copied into the save's staging folder before any row is touched
// (stage), given their stored names once the row has its id (name), the
// staging list on disk before the commit (prepare), and moved into their
// month folders after it (place). Whatever was not placed goes with it.
class ItemSaveFiles {
public:
    ItemSaveFiles(const QString& dataPath, const ItemSave& request);

    // Stage: copies every pending entry; false when the user stopped it.
    bool stage(const ItemSave& request);
    bool hasPending() const { return !m_pending.isEmpty(); }

    // Name: the list the item is stored with (id's), pending entries under
    // the names their staged files get; taken holds the names already in use.
    AttachmentList name(qint64 id, QStringList taken, QString* failures);
    // The entries as they read after naming.
    const QStringList& entries() const { return m_entries; }
    // Stored names already listed, before any file is named.
    const QStringList& taken() const { return m_taken; }
    // After name(): each newly named file and the staged copy holding its bytes.
    QList<QPair<QString, QString>> named() const;

    bool prepare(qint64 id, AttachmentStaging::Error* error) { return m_copier.prepare(id, error); }
    // One line per file not moved into place.
    QString place();
    void discard() { m_copier.discard(); }

private:
    AttachmentCopier m_copier;
    QStringList m_entries;
    QList<int> m_pending; // entries to copy
    QList<int> m_staged;  // per entry: its staged file, -1 none
    QStringList m_taken;  // stored names already listed
};
