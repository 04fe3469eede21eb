#pragma once

#include "store/model/SearchCriteria.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class Collection;
class QTimer;
class ResultIdReader;

// The current result as rows of chosen columns. The row count is the
// result's count; the ids of the first screen are read at once, every id in
// order (8 bytes a row) by a worker, and a row's columns when the view asks
// for them, a window of rows at a time, keeping only a few windows.
class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int FirstScreen = 100;
    // Rows the view is told of at once.
    static constexpr int GrowthStep = 50000;
    static constexpr int WindowRows = 100;
    static constexpr int KeptWindows = 30;

    explicit ResultTableModel(Collection& collection, QObject* parent = nullptr);
    ~ResultTableModel() override;

    // Columns of the field table, in order.
    void setColumns(const QStringList& columns);
    const QStringList& columns() const { return m_columns; }

    // A result to show; count < 0: the store counts it.
    void setResult(const store::SearchCriteria& criteria, int count);
    void setSort(const store::ResultSort& sort);
    const store::ResultSort& sortOrder() const { return m_sort; }
    // Shows nothing and holds no reading in progress.
    void clear();
    // Reads the result again (after a write, or a collection opened anew).
    void reload();
    // Forgets the rows read (items were written); the ids stay.
    void dropRows();
    bool hasResult() const { return m_hasResult; }

    // 0 while the ids of that row are still being read.
    qint64 idAt(int row) const;
    // -1 when the row of id is not known.
    int rowOf(qint64 id) const;
    // Every id has been read.
    bool idsComplete() const { return m_complete; }
    // A cell's text as shown (categories by name, one line).
    QString text(int row, int column) const;
    // The texts of these rows' columns, read in pieces, for copying.
    QList<QStringList> texts(const QVector<int>& rows) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The result's rows; rowCount() reaches it a step at a time after the
    // first screen, as a view spends time on every row it is told of.
    int totalCount() const { return m_total; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

Q_SIGNALS:
    // Every id of the result is known now.
    void idsArrived();
    // The result could not be read; the text for the user.
    void failed(const QString& error);

private:
    struct Window {
        QHash<qint64, QVariantList> rows;
        quint64 used = 0;
    };
    void load();
    void takeIds(const QVector<qint64>& ids);
    const Window* window(int index) const;
    QString cellText(const QString& column, const QVariant& value) const;

    Collection& m_collection;
    ResultIdReader* m_reader;
    QStringList m_columns;
    store::SearchCriteria m_criteria;
    store::ResultSort m_sort;
    bool m_hasResult = false;
    void grow();

    int m_givenCount = -1;
    int m_total = 0; // rows of the result
    int m_count = 0; // rows the view has been told of so far
    QTimer* m_growth;
    QVector<qint64> m_ids; // in order: the first screen, then every id
    bool m_complete = false;
    // Read on demand from const data(); bounded by KeptWindows.
    mutable QHash<int, Window> m_windows;
    mutable quint64 m_useClock = 0;
};
