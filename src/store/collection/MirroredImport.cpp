/*
 * Holds the mirror's notices from begin until the import commits, rolls back or is destroyed, then
 * hands the ids it wrote and the categories it made to the mirror; m_held keeps that release to
 * one run.
 */
#include "store/collection/MirroredImport.h"

#include "store/collection/ServerMirror.h"
#include "store/model/StoreLog.h"

MirroredImport::MirroredImport(ServerMirror& mirror, ServerConnection& conn,
                               const QString& attachmentBase)
    : ServerImport(conn, attachmentBase), m_mirror(mirror)
{
}

MirroredImport::~MirroredImport()
{
    release();
}

bool MirroredImport::begin(StoreError* error)
{
    m_mirror.hold();
    // Set even when the base begin fails, so the destructor still lets the held notices go.
    m_held = true;
    return ServerImport::begin(error);
}

void MirroredImport::committed()
{
    release();
}

void MirroredImport::rollbackRows()
{
    ServerImport::rollbackRows();
    release();
}

void MirroredImport::release()
{
    if (!m_held)
        return;
    m_held = false;
    StoreError error;
    if (!m_mirror.release(writtenIds(), madeCategories(), &error))
        qCWarning(lcStore) << "import not yet in the working copy:" << error.description();
}
