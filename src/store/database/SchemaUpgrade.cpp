#include "store/database/SchemaUpgrade.h"

#include "store/database/Database.h"
#include "store/database/SearchIndex.h"
#include "store/database/Transaction.h"
#include "store/model/StoreLog.h"

namespace {

// Version 0 to 1: the indexes the search and the category lists rely on, as
// schema/schema.sql makes them.
bool addSearchIndexes(Database& db, StoreError* error)
{
    static const char* const indexes[] = {
        "CREATE INDEX IF NOT EXISTS fl_parent ON fl (fis1, fis2, pid)",
        "CREATE INDEX IF NOT EXISTS cp_live ON cp (id, del)",
        "CREATE INDEX IF NOT EXISTS cp_ud ON cp (ud, id, del)",
        "CREATE INDEX IF NOT EXISTS cp_sl ON cp (sl, id, del)",
        "CREATE INDEX IF NOT EXISTS cp_cat ON cp (f1, f2, f3, del)",
    };
    for (const char* sql : indexes) {
        if (!db.exec(QLatin1String(sql), error))
            return false;
    }
    return true;
}

// Version 1 to 2: the text index of the contains search, made from the rows
// already there, and the index that lets the unfiltered search count its rows
// without reading them.
bool addTextIndex(Database& db, StoreError* error)
{
    return db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS cp_gone ON cp (id) WHERE del<>0"),
                   error) &&
           SearchIndex::drop(db, error) &&
           SearchIndex::create(
               db,
               [&db](qint64 done, qint64 total) {
                   if (db.upgradeProgress())
                       db.upgradeProgress()(done, total);
                   return true;
               },
               error);
}

// Version 2 to 3: finding an item by its 自定义编号, which an import does for
// every row it brings in.
bool addNumberIndex(Database& db, StoreError* error)
{
    return db.exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS cp_bh ON cp (bh) WHERE del=0 AND bh<>''"),
        error);
}

} // namespace

namespace SchemaUpgrade {

const QList<Step>& steps()
{
    static const QList<Step> table = {
        &addSearchIndexes, // 0 -> 1
        &addTextIndex,     // 1 -> 2
        &addNumberIndex,   // 2 -> 3
    };
    return table;
}

int currentVersion()
{
    return int(steps().size());
}

bool run(Database& db, int from, const QList<Step>& table, StoreError* error)
{
    for (int version = from; version < table.size(); ++version) {
        Transaction transaction(db);
        StoreError failure;
        bool ok = transaction.isActive();
        if (!ok)
            failure = transaction.error();
        if (ok)
            ok = table.at(version)(db, &failure);
        // The version number is part of the step's transaction.
        if (ok)
            ok = db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version + 1), &failure);
        if (ok)
            ok = transaction.commit(&failure);
        if (!ok) {
            qCWarning(lcStore) << "upgrade from version" << version << "of" << db.path()
                               << "failed:" << failure.text();
            failure.reportTo(error);
            return false;
        }
        qCDebug(lcStore) << "upgraded" << db.path() << "to version" << version + 1;
    }
    return true;
}

} // namespace SchemaUpgrade
