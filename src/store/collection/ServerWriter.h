#pragma once

#include "store/collection/CollectionWriter.h"

#include <QHash>

class Collection;
class ServerMirror;

// The writes of a collection on a server: each one server transaction that
// names the version its edit began from, so another cataloguer's change is
// never overwritten; the working copy takes what the server then holds.
class ServerWriter : public CollectionWriter {
public:
    ServerWriter(Collection& copy, ServerMirror& mirror);

    bool canWrite() const override;
    ItemRemoval removeItem(qint64 id, const QStringList& entries) override;
    bool removeAttachment(qint64 itemId, const QString& storedName, QString* newFj,
                          StoreError* error) override;
    bool addCategory(const NewCategory& category, qint64* id, StoreError* error) override;
    bool renameCategory(const CategoryKey& key, const QString& oldName, const QString& newName,
                        StoreError* error) override;
    bool removeCategory(const CategoryKey& key, const QString& name, CategoryContents* contents,
                        StoreError* error) override;
    bool moveCategory(const CategoryKey& key, bool up, SiblingMove* move,
                      StoreError* error) override;
    bool writeDictionary(int column, const QString& text, StoreError* error) override;
    std::unique_ptr<ImportTarget> importTarget() override;

protected:
    ItemSaveResult writeItem(const ItemSave& request, ItemSaveFiles& files) override;
    QString dataPath() const override;

private:
    // The version a save names: the edit's own, unless this writer itself
    // changed the row since (an attachment removed while modifying).
    qint64 editVersion(qint64 id, qint64 began) const;

    Collection& m_copy;
    ServerMirror& m_mirror;
    // Items whose attachments this writer removed: the version the edit
    // began from, and the one the removal left.
    struct OwnChange {
        qint64 from = 0;
        qint64 to = 0;
    };
    QHash<qint64, OwnChange> m_ownChanges;
};
