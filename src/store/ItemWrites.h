#pragma once

#include <QString>

class Database;

// Writes of one item row, each value bound. Callers group them in a
// transaction with begin/commit/rollback.
namespace ItemWrites {

// The written columns of an item (ad, fj and del are set by the calls).
struct Values {
    QString name, bh, zt, gd, pj, cz, cc, zl, jz, xx;
    qint32 sl = 0;
    qint32 f1 = 0, f2 = 0, f3 = 0;
};

// BEGIN IMMEDIATE: a locked database fails here, before anything is written.
bool begin(Database& db, QString* error);
bool commit(Database& db, QString* error);
void rollback(Database& db);

// A new row with fj "|", ad and ud = now, del 0; *id is the new row's id.
bool insert(Database& db, const Values& values, const QString& now, qint64* id, QString* error);
// The row's columns, ud = now, del 0; fails when the row is gone.
bool update(Database& db, qint64 id, const Values& values, const QString& now, QString* error);
bool setAttachments(Database& db, qint64 id, const QString& fj, QString* error);
// Removes the row; fails when it is gone.
bool remove(Database& db, qint64 id, QString* error);

} // namespace ItemWrites
