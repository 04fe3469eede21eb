#pragma once

#include "store/StoreError.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

class Database;
class Statement;
struct Item;

// A query result held as its ordered row ids (a keyset). A row's columns are
// read when asked for, so a million-row result costs its ids only.
//
// A large result may be read in slices: the set then starts incomplete, can
// stand on its last row before that row's position is known, and reads the
// rest when anything needs the whole set (a move, the count, the position).
class RecordSet {
public:
    static constexpr int All = -1;

    // Runs an id query ("SELECT id FROM t ... ORDER BY ...") with its bound
    // values; reads at most firstSlice ids now (All: every id).
    static std::unique_ptr<RecordSet> query(Database& db, const QString& table,
                                            const QString& idSql, const QVariantList& binds,
                                            StoreError* error, int firstSlice = All);
    // The same, with the error as the text a user reads.
    static std::unique_ptr<RecordSet> query(Database& db, const QString& table,
                                            const QString& idSql, const QVariantList& binds,
                                            QString* error, int firstSlice = All);
    RecordSet(Database& db, const QString& table, QVector<qint64> ids);
    ~RecordSet();

    bool isComplete() const { return !m_fill; }
    // Reads up to maxRows more ids; true once the whole set is read.
    bool fetchMore(int maxRows, QString* error = nullptr);
    bool complete(QString* error = nullptr) { return fetchMore(All, error); }
    // Stands on the last row, known by its id, before the set is read whole.
    void standOnLast(qint64 id);

    bool bof() const { return !m_lastPending && (m_pos < 0 || m_ids.isEmpty()); }
    bool eof() const { return !m_lastPending && (m_pos >= m_ids.size() || m_ids.isEmpty()); }
    bool isEmpty() const { return m_ids.isEmpty() && !m_fill; }
    int recordCount();
    int position(); // 0-based; -1 before the first row

    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    // Forward (or back) by a count from the current row; passing an end
    // leaves the set on that end's mark.
    void move(qint64 rows);

    qint64 currentId() const;
    // Every id of the set in order (the rest is read first); the position stays.
    QVector<qint64> allIds();
    // A column of the current row, read from the table on first use. A row
    // deleted meanwhile gives an invalid value and kind RowDeleted.
    QVariant value(const QString& column, QString* error = nullptr);
    // The current row of a set over cp as an item.
    bool readItem(Item* out, StoreError* error);
    // The last failure of a read (the id query or a row); None when all went well.
    const StoreError& lastError() const { return m_error; }

private:
    bool load();
    bool fail(const StoreError& error, QString* out);
    void settle(); // the whole set, and the pending last row placed

    Database& m_db;
    QString m_table;
    QVector<qint64> m_ids;
    int m_pos = -1;
    bool m_lastPending = false;
    qint64 m_lastId = 0;
    qint64 m_loadedId = -1;
    QHash<QString, QVariant> m_row;
    std::unique_ptr<Statement> m_rowQuery;
    std::unique_ptr<Statement> m_fill; // the id query while ids remain unread
    StoreError m_error;
};
