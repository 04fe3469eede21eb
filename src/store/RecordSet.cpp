#include "store/RecordSet.h"

#include "store/Database.h"

std::unique_ptr<RecordSet> RecordSet::query(Database& db, const QString& table,
                                            const QString& idSql, const QVariantList& binds,
                                            QString* error)
{
    Statement s(db, idSql);
    s.bindAll(binds);
    QVector<qint64> ids;
    while (s.next())
        ids.append(s.int64(0));
    if (!s.error().isEmpty()) {
        if (error)
            *error = s.error();
        return nullptr;
    }
    auto rs = std::make_unique<RecordSet>(db, table, std::move(ids));
    rs->moveFirst();
    return rs;
}

RecordSet::RecordSet(Database& db, const QString& table, QVector<qint64> ids)
    : m_db(db), m_table(table), m_ids(std::move(ids))
{
    moveFirst();
}

RecordSet::~RecordSet() = default;

void RecordSet::moveNext()
{
    if (m_pos < m_ids.size())
        ++m_pos;
}

void RecordSet::movePrevious()
{
    if (m_pos >= 0)
        --m_pos;
}

void RecordSet::move(qint64 rows)
{
    const qint64 target = qint64(m_pos) + rows;
    if (target < 0)
        m_pos = -1;
    else if (target >= m_ids.size())
        m_pos = int(m_ids.size());
    else
        m_pos = int(target);
}

qint64 RecordSet::currentId() const
{
    if (bof() || eof())
        return 0;
    return m_ids.at(m_pos);
}

QVariant RecordSet::value(const QString& column, QString* error)
{
    if (bof() || eof()) {
        if (error)
            *error = QStringLiteral("no current record");
        return {};
    }
    if (m_loadedPos != m_pos && !load(error))
        return {};
    const auto it = m_row.constFind(column.toLower());
    if (it == m_row.constEnd()) {
        if (error)
            *error = QStringLiteral("no such column: %1").arg(column);
        return {};
    }
    return it.value();
}

bool RecordSet::load(QString* error)
{
    if (!m_rowQuery) {
        // The table name is one of the program's own, never typed text.
        m_rowQuery = std::make_unique<Statement>(
            m_db, QStringLiteral("SELECT * FROM %1 WHERE id=?").arg(m_table));
    }
    m_rowQuery->reset();
    m_rowQuery->bind(1, m_ids.at(m_pos));
    m_row.clear();
    if (!m_rowQuery->next()) {
        const QString why = m_rowQuery->error().isEmpty()
                                ? QStringLiteral("the record has been deleted")
                                : m_rowQuery->error();
        if (error)
            *error = why;
        m_loadedPos = -2;
        return false;
    }
    for (int c = 0; c < m_rowQuery->columnCount(); ++c)
        m_row.insert(m_rowQuery->columnName(c).toLower(), m_rowQuery->value(c));
    m_rowQuery->reset();
    m_loadedPos = m_pos;
    return true;
}
