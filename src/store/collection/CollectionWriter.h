#pragma once

#include "store/model/CategoryCommands.h"
#include "store/model/ItemSave.h"
#include "store/model/StoreError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class ImportTarget;
class ItemSaveFiles;
class ServerConnection;

// Every write to the open collection, whether it is a file or on a server.
// The rules of a write live here, not with its caller: what must still be
// there, what may not be doubled, what another writer changed meanwhile.
// What differs between the backends reaches the caller as data: a typed
// StoreError (NotAllowed for a role that may not write, Conflict for another
// cataloguer's change, ServerUnreachable for a lost connection). The
// collection announces each change once it is committed.
class CollectionWriter {
public:
    virtual ~CollectionWriter() = default;

    // Whether items may be written at all (a server asks the role's rights).
    virtual bool canWrite() const = 0;

    // The item, its new files and its attachment list, all or nothing. The
    // files are copied first (request.runCopies may run that elsewhere and
    // stop it); a row changed since request.original (or request.version)
    // is not overwritten unless request.overwrite.
    ItemSaveResult saveItem(const ItemSave& request);
    // The row, and then its stored files. entries: its attachment list;
    // pending full paths and names outside the attachment folder are never touched.
    virtual ItemRemoval removeItem(qint64 id, const QStringList& entries) = 0;
    // Drops one stored attachment from the item's list and deletes its file,
    // as one step: on any failure both stay. *newFj the list now stored.
    virtual bool removeAttachment(qint64 itemId, const QString& storedName, QString* newFj,
                                  StoreError* error) = 0;

    // Categories. RowDeleted: the parent (or the category) is gone or no
    // longer has the name shown; Duplicate: a sibling has the name already.
    virtual bool addCategory(const NewCategory& category, qint64* id, StoreError* error) = 0;
    virtual bool renameCategory(const CategoryKey& key, const QString& oldName,
                                const QString& newName, StoreError* error) = 0;
    // Only an empty category goes: otherwise false with *contents what it holds.
    virtual bool removeCategory(const CategoryKey& key, const QString& name,
                                CategoryContents* contents, StoreError* error) = 0;
    // Exchanges the category with its neighbour among the siblings.
    virtual bool moveCategory(const CategoryKey& key, bool up, SiblingMove* move,
                              StoreError* error) = 0;

    // One field's word list.
    virtual bool writeDictionary(int column, const QString& text, StoreError* error) = 0;

    // An import in one transaction; the target's files are staged beside the collection.
    virtual std::unique_ptr<ImportTarget> importTarget() = 0;
    // An import straight into a server's tables on conn, with no working copy
    // (the command line); the files are staged beside stagingBase.
    static std::unique_ptr<ImportTarget> serverImport(ServerConnection& conn,
                                                      const QString& stagingBase);

protected:
    // Writes the row and the attachment list of a save whose files are staged.
    virtual ItemSaveResult writeItem(const ItemSave& request, ItemSaveFiles& files) = 0;
    // The collection file whose attachment folder the files go to.
    virtual QString dataPath() const = 0;
};
