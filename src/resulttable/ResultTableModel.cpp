/*
 * Serves a search result to a table view as rows of the chosen columns, reading ids and cell
 * values from the store only as they are needed. load() counts the result if no count was given
 * and reads the first FirstScreen ids at once; if the result is longer, it starts the id reader
 * for the rest, and takeIds() takes the full list when the reader finishes. The row count the view
 * sees starts at no more than GrowthStep, and grow(), driven by a zero-interval timer, raises it
 * toward m_total one step per turn of the event loop. Cell values come from window(), which reads
 * WindowRows rows at a time into a cache of at most KeptWindows windows, dropping the least
 * recently used first.
 */
#include "resulttable/ResultTableModel.h"

#include "common/ResultIdReader.h"
#include "resulttable/ResultColumns.h"
#include "resulttable/ResultTableLog.h"
#include "store/collection/Collection.h"
#include "store/search/ResultRows.h"

#include <QTimer>

#include <algorithm>

namespace {

// A cell holds one line; long descriptions are cut for the table.
constexpr int CellChars = 200;

// Truncates before replacing characters, so a 500-character description keeps its first 200
// characters. Newline, carriage return and tab then become spaces so the cell stays on one line;
// the argument is a copy and is edited in place.
QString oneLine(QString text)
{
    if (text.size() > CellChars)
        text.truncate(CellChars);
    for (QChar& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

// The reader and the timer are children of the model, so Qt deletes them with it. A zero interval
// makes grow() run once per turn of the event loop while the timer is active. Reader failures are
// logged and passed on as failed().
ResultTableModel::ResultTableModel(Collection& collection, QObject* parent)
    : QAbstractTableModel(parent), m_collection(collection), m_reader(new ResultIdReader(this)),
      m_growth(new QTimer(this))
{
    m_growth->setInterval(0);
    connect(m_growth, &QTimer::timeout, this, &ResultTableModel::grow);
    connect(m_reader, &ResultIdReader::finished, this, &ResultTableModel::takeIds);
    connect(m_reader, &ResultIdReader::failed, this, [this](const QString& error) {
        qCWarning(lcResultTable) << "the ids of the result could not be read:" << error;
        Q_EMIT failed(error);
    });
}

ResultTableModel::~ResultTableModel()
{
    // Stops any id reading still in progress before the model and its reader are destroyed.
    m_reader->stop();
}

void ResultTableModel::setColumns(const QStringList& columns)
{
    // A reset is needed because the column count changes. Cached windows hold values by column
    // position, so they are dropped; the ids and counts stay.
    beginResetModel();
    m_columns = columns;
    m_windows.clear();
    endResetModel();
}

void ResultTableModel::setResult(const store::SearchCriteria& criteria, int count)
{
    // The count comes from the caller; a negative count makes load() ask the store.
    m_criteria = criteria;
    m_givenCount = count;
    m_hasResult = true;
    load();
}

void ResultTableModel::setSort(const store::ResultSort& sort)
{
    m_sort = sort;
    // The count does not change with the order.
    if (m_hasResult) {
        // Passing the known total as the given count lets load() skip the count query, while the
        // ids are read again in the new order.
        m_givenCount = m_total;
        load();
    }
}

void ResultTableModel::clear()
{
    // With m_hasResult false, load() only empties the model and stops the reader and the timer; it
    // reads nothing from the database.
    m_hasResult = false;
    load();
}

void ResultTableModel::reload()
{
    if (!m_hasResult)
        return;
    // -1 forces a new count, because writes may change how many items match.
    m_givenCount = -1;
    load();
}

void ResultTableModel::dropRows()
{
    // Only the cached cell values go; the ids and the rows the view knows stay. dataChanged over
    // every announced cell makes the view ask again, which refills the windows from the store.
    m_windows.clear();
    if (m_count > 0 && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(m_count - 1, int(m_columns.size()) - 1));
}

void ResultTableModel::load()
{
    // The previous result's reading and growth are stopped before the state is rebuilt from zero.
    m_reader->stop();
    m_growth->stop();
    beginResetModel();
    m_windows.clear();
    m_ids.clear();
    m_count = 0;
    m_total = 0;
    // Starts as complete, so an empty, closed or failed load reports every id as read.
    m_complete = true;
    Database* db = m_collection.database();
    if (m_hasResult && db) {
        StoreError error;
        int count = m_givenCount;
        if (count < 0)
            count = int(ResultRows::count(*db, m_criteria, &error));
        if (!error.isError())
            m_ids = ResultRows::ids(*db, m_criteria, m_sort, FirstScreen, {}, &error);
        // On failure the model is left with zero rows and the reset is closed before failed() is
        // emitted, so the window's modelReset handler clears the old error first and the new one
        // is then set.
        if (error.isError()) {
            qCWarning(lcResultTable) << "the result could not be read:" << error.description();
            m_ids.clear();
            endResetModel();
            Q_EMIT failed(error.description());
            return;
        }
        // A short first screen is the whole result, whatever was counted before.
        if (m_ids.size() < FirstScreen)
            count = int(m_ids.size());
        // Example: 1,000,000 counted with 100 ids read gives m_total 1,000,000, m_count 50,000 and
        // m_complete false. A stale count of 80 with 100 ids returned gives m_total 100.
        m_total = std::max(count, int(m_ids.size()));
        m_count = std::min(m_total, GrowthStep);
        m_complete = m_ids.size() >= m_total;
        if (!m_complete)
            m_reader->start(m_collection.path(), m_criteria, m_sort);
    }
    endResetModel();
    // From here the timer extends rowCount() by GrowthStep rows per turn of the event loop.
    if (m_count < m_total)
        m_growth->start();
}

void ResultTableModel::grow()
{
    // A step per turn of the event loop: the view is told of every row,
    // and a million at once would hold the first screen back.
    const int more = std::min(GrowthStep, m_total - m_count);
    // Reached when the view already knows every row, for example after takeIds() shrank the total.
    if (more <= 0) {
        m_growth->stop();
        return;
    }
    // The new rows are announced as an insertion at the end, so rows the view already has keep
    // their indexes.
    beginInsertRows(QModelIndex(), m_count, m_count + more - 1);
    m_count += more;
    endInsertRows();
    if (m_count >= m_total)
        m_growth->stop();
}

// Windows are keyed by row position, and positions beyond the first screen now have ids, or
// possibly different ones, so they are dropped.
void ResultTableModel::takeIds(const QVector<qint64>& ids)
{
    m_complete = true;
    m_windows.clear();
    // A different length means the store changed after the count. Example: m_total 250 but 240 ids
    // read gives a reset to 240 rows; equal lengths only refresh the announced cells.
    if (ids.size() != m_total) {
        // Written meanwhile: the rows follow the list just read.
        m_growth->stop();
        beginResetModel();
        m_ids = ids;
        m_total = int(ids.size());
        m_count = std::min(m_total, GrowthStep);
        endResetModel();
        if (m_count < m_total)
            m_growth->start();
    } else {
        m_ids = ids;
        if (m_count > 0 && !m_columns.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(m_count - 1, int(m_columns.size()) - 1));
    }
    // Emitted on both paths, after the model reflects the full list.
    Q_EMIT idsArrived();
}

qint64 ResultTableModel::idAt(int row) const
{
    // A row past the ids known so far, such as row 500 while only the first-screen ids are known,
    // gives 0.
    return row >= 0 && row < m_ids.size() ? m_ids.at(row) : 0;
}

int ResultTableModel::rowOf(qint64 id) const
{
    // Linear search over the known ids; ids of 0 or less, and ids not found, give -1.
    return id > 0 ? int(m_ids.indexOf(id)) : -1;
}

// On a hit the window is stamped with the next use-clock value. When KeptWindows windows are held,
// the one with the smallest stamp is erased before reading a new one. The returned pointer is only
// good until the next call inserts or erases.
const ResultTableModel::Window* ResultTableModel::window(int index) const
{
    auto it = m_windows.find(index);
    if (it != m_windows.end()) {
        it->used = ++m_useClock;
        return &*it;
    }
    Database* db = m_collection.database();
    if (!db || m_columns.isEmpty())
        return nullptr;
    // Example: index 3 covers rows 300 to 399. With 350 ids known, last is 350 and 50 rows are
    // read; with 250 ids known, first is not below last and nothing is read.
    const int first = index * WindowRows;
    const int last = std::min<int>(first + WindowRows, int(m_ids.size()));
    if (first >= last)
        return nullptr;
    if (m_windows.size() >= KeptWindows) {
        const auto oldest =
            std::min_element(m_windows.begin(), m_windows.end(),
                             [](const Window& a, const Window& b) { return a.used < b.used; });
        m_windows.erase(oldest);
    }
    Window w;
    StoreError error;
    w.rows = ResultRows::read(*db, m_ids.mid(first, last - first), m_columns, &error);
    // A failed read is only logged; the window is still cached with whatever read returned, so
    // that block is not read again until the windows are cleared.
    if (error.isError())
        qCWarning(lcResultTable) << "rows could not be read:" << error.description();
    w.used = ++m_useClock;
    return &*m_windows.insert(index, w);
}

QString ResultTableModel::cellText(const QString& column, const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QString();
    // Values of these three columns are taken as numbers and shown through the collection's
    // category names. They are looked up on each call, so a repaint shows renamed categories
    // without reading the rows again.
    if (column == QLatin1String("f1") || column == QLatin1String("f2") ||
        column == QLatin1String("f3"))
        return m_collection.categoryNames().name(value.toLongLong());
    return oneLine(value.toString());
}

QString ResultTableModel::text(int row, int column) const
{
    const qint64 id = idAt(row);
    // Rows whose ids are not read yet and columns out of range give empty cells.
    if (id == 0 || column < 0 || column >= m_columns.size())
        return QString();
    const Window* w = window(row / WindowRows);
    if (!w)
        return QString();
    const auto it = w->rows.constFind(id);
    // A row deleted meanwhile shows nothing until the result is read again.
    if (it == w->rows.cend())
        return QString();
    // value() gives an invalid QVariant when a row holds fewer values, and cellText turns that
    // into an empty string.
    return cellText(m_columns.at(column), it->value(column));
}

// Reads straight from the store in pieces of 1000 ids without using the window cache. Rows with no
// id yet and rows deleted meanwhile are skipped, so the list can be shorter than rows. Any read
// error returns an empty list, even after earlier pieces succeeded.
QList<QStringList> ResultTableModel::texts(const QVector<int>& rows) const
{
    QList<QStringList> out;
    Database* db = m_collection.database();
    if (!db || m_columns.isEmpty())
        return out;
    constexpr int Piece = 1000;
    for (int start = 0; start < rows.size(); start += Piece) {
        QVector<qint64> ids;
        const int end = std::min<int>(start + Piece, int(rows.size()));
        for (int i = start; i < end; ++i) {
            if (const qint64 id = idAt(rows.at(i)))
                ids.append(id);
        }
        StoreError error;
        const QHash<qint64, QVariantList> read = ResultRows::read(*db, ids, m_columns, &error);
        if (error.isError()) {
            qCWarning(lcResultTable) << "rows could not be read:" << error.description();
            return {};
        }
        for (const qint64 id : std::as_const(ids)) {
            const auto it = read.constFind(id);
            if (it == read.cend())
                continue; // deleted meanwhile
            QStringList cells;
            for (int c = 0; c < m_columns.size(); ++c)
                cells.append(cellText(m_columns.at(c), it->value(c)));
            out.append(cells);
        }
    }
    return out;
}

int ResultTableModel::rowCount(const QModelIndex& parent) const
{
    // Only the rows announced so far, not m_total.
    return parent.isValid() ? 0 : m_count;
}

int ResultTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    // Number columns are right-aligned. value() gives an empty name for a column out of range.
    if (role == Qt::TextAlignmentRole && ResultColumns::isNumber(m_columns.value(index.column())))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return ResultColumns::caption(m_columns.value(section));
    // Row headers count from 1.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

void ResultTableModel::sort(int column, Qt::SortOrder order)
{
    store::ResultSort sort;
    // A column out of range, such as -1 when the sort mark is cleared, leaves the sort empty, the
    // same sort the window's search-order action sets.
    if (column >= 0 && column < m_columns.size()) {
        sort.column = m_columns.at(column);
        sort.descending = order == Qt::DescendingOrder;
    }
    setSort(sort);
}
