#pragma once

#include "store/model/StoreError.h"

class ServerConnection;

// The collection's tables on a server: the file's tables and columns, each
// item, category and dictionary row with a version the server raises on
// every change, attachments stored in chunks, and triggers that tell every
// listening client what a committed transaction changed.
namespace ServerSchema {

// The columns of an item row as the file and the server both hold them.
constexpr const char* ItemColumns =
    "id, name, bh, sl, zt, gd, pj, cz, cc, zl, jz, xx, ad, ud, f1, f2, "
    "f3, fj, del";
constexpr int ItemColumnCount = 19;

// The version this program writes and reads (table xiulan_meta).
int currentVersion();

enum class State { Empty, Ready, Older, Newer };
// What the database holds; *version the version found (0 when empty).
bool state(ServerConnection& conn, State* state, int* version, StoreError* error);
// Makes the tables in an empty database, inside the caller's transaction.
bool create(ServerConnection& conn, StoreError* error);
// The search's indexes, made once the rows are in (faster than row by row).
bool createSearchIndexes(ServerConnection& conn, StoreError* error);
// Fails with a typed error unless the database holds a collection of this
// program's version (an older one is brought up one version at a time).
bool openCheck(ServerConnection& conn, StoreError* error);

// The channels of the change notices.
constexpr const char* ItemsChannel = "xiulan_items";
constexpr const char* CategoriesChannel = "xiulan_categories";
constexpr const char* DictionaryChannel = "xiulan_dictionary";

// The payload of an items notice when it lists too many ids to carry them.
constexpr const char* AnyItem = "*";

} // namespace ServerSchema
