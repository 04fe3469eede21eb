#pragma once

#include "store/server/ServerImport.h"

class ServerMirror;

// An import into the server of the open collection: other clients' notices
// are held back while it runs, and once it is committed and its files are
// placed, the working copy takes what it wrote.
class MirroredImport : public ServerImport {
public:
    MirroredImport(ServerMirror& mirror, ServerConnection& conn, const QString& attachmentBase);
    ~MirroredImport() override;

    bool begin(StoreError* error) override;

protected:
    // The files are placed first, so that the copy need not fetch them.
    void committed() override;
    void rollbackRows() override;

private:
    void release();

    ServerMirror& m_mirror;
    bool m_held = false;
};
