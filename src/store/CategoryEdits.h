#pragma once

#include <QList>
#include <QPair>
#include <QString>

class Database;

// Writes of table fl for category maintenance, and the item count that guards
// a delete. Failures return false with the engine's description.
namespace CategoryEdits {

// BEGIN IMMEDIATE ... COMMIT; rolled back when left without commit().
class WriteScope {
public:
    explicit WriteScope(Database& db);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

    bool isOpen() const { return m_open; }
    const QString& error() const { return m_error; }
    bool commit(QString* error);

private:
    Database& m_db;
    bool m_open = false;
    QString m_error;
};

// Does a category with this name (letter case ignored) sit under fis1/fis2?
bool siblingNamed(Database& db, const QString& name, qint64 fis1, qint64 fis2, bool* found,
                  QString* error);
// Is there a category row with this id and these links?
bool exists(Database& db, qint64 id, qint64 fis1, qint64 fis2, bool* found, QString* error);
// Adds a category whose pid is its own id; newId gets that id.
bool insert(Database& db, const QString& name, qint64 fis1, qint64 fis2, qint64* newId,
            QString* error);
// The row with this name and these key parts.
bool findByKey(Database& db, const QString& name, qint64 fis1, qint64 fis2, qint64 id, bool* found,
               QString* error);
bool rename(Database& db, qint64 id, const QString& name, QString* error);
bool remove(Database& db, qint64 id, QString* error);
// Direct sub-categories of a level-1 or level-2 category; 0 for level 3.
bool childCount(Database& db, qint64 id, int level, qint64* count, QString* error);
// All categories below a level-1 or level-2 category; 0 for level 3.
bool descendantCount(Database& db, qint64 id, int level, qint64* count, QString* error);
// Siblings under fis1/fis2 in pid order: their ids.
bool siblingIds(Database& db, qint64 fis1, qint64 fis2, QList<qint64>* ids, QString* error);
// Writes pid for each (id, pid).
bool setPids(Database& db, const QList<QPair<qint64, qint64>>& pids, QString* error);
// Items filed under a category of the given level that are not deleted (del = 0).
bool itemCount(Database& db, qint64 id, int level, qint64* count, QString* error);

} // namespace CategoryEdits
