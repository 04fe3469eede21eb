#pragma once

#include "store/model/StoreError.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Database;

// One text column of cp held in memory as LIKE reads it: each row's
// lower(column), its id, whether it is live (del=0) and its categories. A
// contains search is then one pass of memmem over the texts, which answers
// exactly as "column LIKE '%keyword%'" does for every row held here.
//
// Rows whose text is not valid UTF-8 (LIKE reads such bytes by its own rules)
// or whose categories are not small integers are not held: they are listed
// in odd, and the caller lets SQL decide them.
struct TextSnapshot {
    QString column;
    std::vector<qint64> ids;   // ascending
    std::vector<quint32> ends; // offset of the NUL after each row's text
    std::string texts;         // the rows' texts, each ended by a NUL
    // Each row's place: whether it is live and its categories, as an index
    // into places, since a collection has few distinct ones.
    struct Place {
        bool live;
        qint32 f1, f2, f3;
        bool operator==(const Place&) const = default;
    };
    std::vector<Place> places;
    std::vector<quint32> place;
    std::vector<qint64> odd;              // ascending
    std::array<quint64, 256> histogram{}; // of the bytes of texts
    std::vector<quint8> oddLive;
    qint64 liveRows = 0; // of all rows, odd ones too

    // Asked between chunks of rows; false stops the read.
    using KeepGoing = std::function<bool()>;

    // Reads the column of every row, a chunk of rows per read transaction so
    // that no writer waits long. Null when stopped (error: Interrupted), when
    // the texts pass maxBytes (no error) or when a read failed.
    static std::unique_ptr<TextSnapshot> read(Database& db, const QString& column, qint64 maxBytes,
                                              const KeepGoing& keepGoing, StoreError* error);

    // The keyword as the search's LIKE compares it: UTF-8 with ASCII letters
    // folded; empty when it cannot be answered here (empty, or holding a NUL).
    static QByteArray pattern(const QString& keyword);

    // Appends the ids of live rows in the categories (0: any) whose text
    // contains pattern, in id order, leaving out the ids in skip (ascending).
    void match(const QByteArray& pattern, qint64 f1, qint64 f2, qint64 f3,
               const std::vector<qint64>& skip, std::vector<qint64>* out) const;

    // Whether the row was live when read; false when it was not there.
    bool wasLive(qint64 id) const;

    std::size_t bytes() const;
};
