#pragma once

#include "store/model/StoreError.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

class Database;
class Statement;
struct Item;

// A query result held as its ordered row ids (a keyset). A row's columns are
// read when asked for, so a large result costs its ids only.
//
// A paged set does not even hold every id: it knows its count (from a count
// query) and holds the ids of a window of rows around the current one,
// reading another window when a move leaves it. Positions, the count and
// every move behave as in a set that holds all its ids.
class RecordSet {
public:
    static constexpr int All = -1;

    // The same query three ways, with the same bound values: the ids in
    // order, the ids in the opposite order, and their number.
    struct Source {
        QString idSql; // "SELECT id FROM t ... ORDER BY ..."
        QString reverseSql;
        QString countSql;
        QVariantList binds;
        qint64 count = -1; // when known already, countSql is not run
    };

    // Runs an id query with its bound values and reads every id.
    static std::unique_ptr<RecordSet> query(Database& db, const QString& table,
                                            const QString& idSql, const QVariantList& binds,
                                            StoreError* error);
    // The same, with the error as the text a user reads.
    static std::unique_ptr<RecordSet> query(Database& db, const QString& table,
                                            const QString& idSql, const QVariantList& binds,
                                            QString* error);
    // Reads at most listLimit ids; a larger result becomes a paged set
    // (counted with countSql). Stands on the first row.
    static std::unique_ptr<RecordSet> open(Database& db, const QString& table, const Source& source,
                                           int listLimit, StoreError* error);
    RecordSet(Database& db, const QString& table, QVector<qint64> ids);
    ~RecordSet();

    bool isPaged() const { return m_paged; }

    bool bof() const { return m_pos < 0 || m_count == 0; }
    bool eof() const { return m_pos >= m_count || m_count == 0; }
    bool isEmpty() const { return m_count == 0; }
    int recordCount() const { return int(m_count); }
    int position() const { return int(m_pos); } // 0-based; -1 before the first row

    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    // Forward (or back) by a count from the current row; passing an end
    // leaves the set on that end's mark.
    void move(qint64 rows);

    // Moves to the row with this id, looking near row `near` in a paged set;
    // false (the position unchanged) when the set does not hold it there.
    bool moveToId(qint64 id, qint64 near);

    // 0 on a mark, or when the window of the row could not be read.
    qint64 currentId() const;
    // Every id of the set in order (a paged set reads them); the position stays.
    QVector<qint64> allIds(StoreError* error = nullptr);
    // A column of the current row, read from the table on first use. A row
    // deleted meanwhile gives an invalid value and kind RowDeleted.
    QVariant value(const QString& column, QString* error = nullptr);
    // The current row of a set over cp as an item.
    bool readItem(Item* out, StoreError* error);
    // The last failure of a read (an id query or a row); None when all went well.
    const StoreError& lastError() const { return m_error; }

    // Ids held per window of a paged set.
    static constexpr int WindowSize = 2000;

private:
    bool load();
    bool fail(const StoreError& error, QString* out);
    bool checkCurrent(StoreError* error);
    // Reads the window around the current row when it is not held.
    void placeWindow();
    bool readIds(const QString& sql, const QVariantList& binds, qint64 limit, QVector<qint64>* out);

    Database& m_db;
    QString m_table;
    Source m_source;
    bool m_paged = false;
    qint64 m_count = 0;
    qint64 m_pos = -1;
    QVector<qint64> m_ids; // every id, or the window of a paged set
    qint64 m_windowStart = 0;
    bool m_windowFailed = false;
    qint64 m_loadedId = -1;
    QHash<QString, QVariant> m_row;
    std::unique_ptr<Statement> m_rowQuery;
    StoreError m_error;
};
