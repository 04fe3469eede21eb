#include "store/SchemaUpgrade.h"

#include "store/Database.h"
#include "store/StoreLog.h"
#include "store/Transaction.h"

namespace {

// Version 0 to 1: the indexes the search and the category lists rely on, as
// schema/schema.sql makes them.
bool addSearchIndexes(Database& db, StoreError* error)
{
    // IF NOT EXISTS lets this step run again on a file that already has some of these indexes.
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

} // namespace

namespace SchemaUpgrade {

const QList<Step>& steps()
{
    // The index of each entry is the version it upgrades from, so an entry moved in this list
    // would run against the wrong schema.
    static const QList<Step> table = {
        &addSearchIndexes, // 0 -> 1
    };
    return table;
}

int currentVersion()
{
    return int(steps().size());
}

bool run(Database& db, int from, const QList<Step>& table, StoreError* error)
{
    // A from of 2 with three steps runs only step 2 and ends at version 3; a from at or past
    // table.size() runs nothing and returns true.
    for (int version = from; version < table.size(); ++version) {
        Transaction transaction(db);
        StoreError failure;
        // A transaction that did not begin counts as the step's failure, and its error is the one
        // reported.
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
        // Steps committed before this one stay, so a later run resumes from the version they
        // wrote.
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
