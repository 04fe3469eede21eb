#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

class Database;
class Statement;

// A query result held as its ordered row ids (a keyset). A row's columns are
// read when asked for, so a million-row result costs its ids only.
class RecordSet {
public:
    // Runs an id query ("SELECT id FROM t ... ORDER BY ...") with its bound values.
    static std::unique_ptr<RecordSet> query(Database& db, const QString& table,
                                            const QString& idSql, const QVariantList& binds,
                                            QString* error);
    RecordSet(Database& db, const QString& table, QVector<qint64> ids);
    ~RecordSet();

    bool bof() const { return m_pos < 0 || m_ids.isEmpty(); }
    bool eof() const { return m_pos >= m_ids.size() || m_ids.isEmpty(); }
    bool isEmpty() const { return m_ids.isEmpty(); }
    int recordCount() const { return int(m_ids.size()); }
    int position() const { return m_pos; } // 0-based; -1 before the first row

    void moveFirst() { m_pos = m_ids.isEmpty() ? -1 : 0; }
    void moveLast() { m_pos = m_ids.isEmpty() ? -1 : int(m_ids.size()) - 1; }
    void moveNext();
    void movePrevious();
    // Forward (or back) by a count from the current row; passing an end
    // leaves the set on that end's mark.
    void move(qint64 rows);

    qint64 currentId() const;
    // A column of the current row, read from the table on first use.
    QVariant value(const QString& column, QString* error = nullptr);

private:
    bool load(QString* error);

    Database& m_db;
    QString m_table;
    QVector<qint64> m_ids;
    int m_pos = -1;
    int m_loadedPos = -2;
    QHash<QString, QVariant> m_row;
    std::unique_ptr<Statement> m_rowQuery;
};
