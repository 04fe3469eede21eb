#include "store/collection/CollectionWriter.h"

#include "store/attachments/ItemSaveFiles.h"
#include "store/server/ServerImport.h"

ItemSaveResult CollectionWriter::saveItem(const ItemSave& request)
{
    // The files are copied before any row is touched: a long copy holds no
    // lock and may be stopped.
    ItemSaveFiles files(dataPath(), request);
    if (!files.stage(request)) {
        ItemSaveResult result;
        result.cancelled = true;
        result.error = ItemSaveResult::cancelledText();
        return result;
    }
    return writeItem(request, files);
}

std::unique_ptr<ImportTarget> CollectionWriter::serverImport(ServerConnection& conn,
                                                             const QString& stagingBase)
{
    return std::make_unique<ServerImport>(conn, stagingBase);
}
