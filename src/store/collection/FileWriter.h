#pragma once

#include "store/collection/CollectionWriter.h"

class Collection;

// The writes of a collection file: each one transaction on the file, the
// new attachment files staged before it and moved into place after its commit.
class FileWriter : public CollectionWriter {
public:
    explicit FileWriter(Collection& collection);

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
    Collection& m_collection;
};
