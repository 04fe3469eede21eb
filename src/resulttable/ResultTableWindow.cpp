/*
 * Runs a separate window that shows the current search result in a table backed by
 * ResultTableModel and keeps it in step with the main window and the collection. The result and
 * the current item are pushed in through setCurrentResult() and setCurrentItem(); while the window
 * is hidden, a new result only marks it stale, and showEvent() applies it. A row chosen in the
 * table is reported as itemChosen() after FollowDelayMs, or at once on Enter or a mouse release,
 * while copy and the exports work on the selected rows. Columns, widths and sort are read from
 * settings at construction and saved whenever they change and when the window hides.
 */
#include "resulttable/ResultTableWindow.h"

#include "common/Messages.h"
#include "platform/DialogService.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "resulttable/ResultColumns.h"
#include "resulttable/ResultColumnsDialog.h"
#include "resulttable/ResultTableModel.h"
#include "store/collection/Collection.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString Title = QStringLiteral("藏品列表");
const QString ColumnsKey = QStringLiteral("ResultTableColumns");
const QString SortKey = QStringLiteral("ResultTableSort");

// Tabs and line breaks would split a clipboard cell or row, so each becomes a space. Unlike the
// model's oneLine, nothing is cut.
QString tsvCell(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

// Gives each button an object name and an accessible name besides its visible text.
QPushButton* button(const QString& text, const QString& name, const QString& accessible,
                    QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    return b;
}

} // namespace

ResultTableWindow::ResultTableWindow(const Services& services, Collection& collection,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services), m_collection(collection),
      m_model(new ResultTableModel(collection, this)), m_follow(new QTimer(this))
{
    // Single shot: every chooseRow() restarts it. Moving through several rows with the keys within
    // FollowDelayMs therefore reports only the last one.
    m_follow->setSingleShot(true);
    m_follow->setInterval(FollowDelayMs);
    connect(m_follow, &QTimer::timeout, this, &ResultTableWindow::follow);
    setObjectName(QStringLiteral("ResultTableWindow"));
    setWindowTitle(Title);
    resize(900, 560);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("resultCountLabel"));
    m_count->setAccessibleName(QStringLiteral("藏品件数"));
    m_columns = button(QStringLiteral("选择列(&C)…"), QStringLiteral("columnsButton"),
                       QStringLiteral("选择列"), this);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("resultTable"));
    m_table->setAccessibleName(QStringLiteral("藏品列表"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    // Tab moves focus out of the table instead of moving between cells.
    m_table->setTabKeyNavigation(false);
    // A million rows: every row the same height, nothing measured over all rows.
    QHeaderView* rows = m_table->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    rows->hide();
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // -1 shows no sort mark until restoreHeader() sets the saved one.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // The header's right-click menu shows the two actions added to it below.
    header->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* searchOrder = new QAction(QStringLiteral("按检索顺序排列"), header);
    searchOrder->setObjectName(QStringLiteral("actionSearchOrder"));
    header->addAction(searchOrder);
    auto* pickColumns = new QAction(QStringLiteral("选择列…"), header);
    header->addAction(pickColumns);

    m_copy = button(QStringLiteral("复制(&Y)"), QStringLiteral("copyButton"),
                    QStringLiteral("复制选中的行"), this);
    m_exportCsv = button(QStringLiteral("导出为CSV(&E)…"), QStringLiteral("exportCsvButton"),
                         QStringLiteral("把选中的行导出为CSV"), this);
    m_exportPdf =
        button(QStringLiteral("打印藏品目录(PDF)(&P)…"), QStringLiteral("exportPdfButton"),
               QStringLiteral("把选中的行打印为藏品目录(PDF)"), this);
    m_exportXlsx = button(QStringLiteral("导出为Excel(&X)…"), QStringLiteral("exportXlsxButton"),
                          QStringLiteral("把选中的行导出为Excel工作簿"), this);
    m_copyAction = new QAction(QStringLiteral("复制"), m_table);
    m_copyAction->setObjectName(QStringLiteral("actionCopyRows"));
    m_copyAction->setShortcut(QKeySequence::Copy);
    // The copy shortcut acts only while the table itself has focus.
    m_copyAction->setShortcutContext(Qt::WidgetShortcut);
    m_exportCsvAction = new QAction(QStringLiteral("导出为CSV…"), m_table);
    m_exportPdfAction = new QAction(QStringLiteral("打印藏品目录(PDF)…"), m_table);
    m_exportXlsxAction = new QAction(QStringLiteral("导出为Excel工作簿…"), m_table);
    m_table->addActions({m_copyAction, m_exportCsvAction, m_exportXlsxAction, m_exportPdfAction});
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_table->setCornerButtonEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(m_count, 1);
    top->addWidget(m_columns);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_copy);
    bottom->addWidget(m_exportCsv);
    bottom->addWidget(m_exportXlsx);
    bottom->addWidget(m_exportPdf);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);
    setTabOrder(m_table, m_copy);
    setTabOrder(m_copy, m_exportCsv);
    setTabOrder(m_exportCsv, m_exportXlsx);
    setTabOrder(m_exportXlsx, m_exportPdf);
    setTabOrder(m_exportPdf, m_columns);

    // Runs before the header signals below are connected, so restoring the columns and sort
    // neither saves settings nor re-sorts.
    readSettings();

    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) {
                // m_restoring is set while code moves the header itself. Without it,
                // restoreHeader() would send the restored sort back to the model, reload the
                // result, and the reset would restore the header again.
                if (m_restoring)
                    return;
                m_model->sort(section, order);
                saveSettings();
            });
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (m_restoring)
            return;
        // Widths are keyed by column name, so a column keeps its width when the set of columns
        // changes.
        m_widths.insert(m_model->columns().value(section), size);
        // Kept in memory; written with the settings file.
        saveSettings();
    });
    connect(searchOrder, &QAction::triggered, this, [this] {
        m_model->setSort({});
        saveSettings();
    });
    connect(pickColumns, &QAction::triggered, this, &ResultTableWindow::chooseColumns);
    // A reset clears the old error, puts back widths and the sort mark, reselects the current item
    // and updates the status. A failing load emits failed() after this, so its error survives.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_error.clear();
        restoreHeader();
        selectCurrent();
        updateStatus();
    });
    // The full id list may hold the current item beyond the first screen, so selecting it is tried
    // again.
    connect(m_model, &ResultTableModel::idsArrived, this, [this] {
        selectCurrent();
        updateStatus();
    });
    connect(m_model, &ResultTableModel::failed, this, [this](const QString& error) {
        m_error = error;
        updateStatus();
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // m_syncing is true while selectCurrent() moves the selection, so a selection
                // coming from the main window is not reported back as a choice.
                if (!m_syncing && current.isValid())
                    chooseRow(current.row());
            });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultTableWindow::updateButtons);
    // Key presses arrive at the table and mouse releases at its viewport, so both are filtered.
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    connect(m_columns, &QPushButton::clicked, this, &ResultTableWindow::chooseColumns);
    connect(m_copy, &QPushButton::clicked, this, &ResultTableWindow::copySelection);
    connect(m_copyAction, &QAction::triggered, this, &ResultTableWindow::copySelection);
    const std::pair<QPushButton*, ExportFormat> exportButtons[] = {
        {m_exportCsv, ExportFormat::Csv},
        {m_exportXlsx, ExportFormat::Xlsx},
        {m_exportPdf, ExportFormat::Pdf}};
    for (const auto& [b, format] : exportButtons)
        connect(b, &QPushButton::clicked, this, [this, format] { exportSelection(format); });
    const std::pair<QAction*, ExportFormat> exportActions[] = {
        {m_exportCsvAction, ExportFormat::Csv},
        {m_exportXlsxAction, ExportFormat::Xlsx},
        {m_exportPdfAction, ExportFormat::Pdf}};
    for (const auto& [a, format] : exportActions)
        connect(a, &QAction::triggered, this, [this, format] { exportSelection(format); });

    // The cells of a write are read again now; its ids come with the
    // result that the search runs again (setCurrentResult).
    connect(&m_collection, &Collection::itemsChanged, m_model, &ResultTableModel::dropRows);
    // Category names are looked up while cells are painted, so a repaint shows changed names
    // without reading rows again.
    connect(&m_collection, &Collection::categoriesChanged, m_table->viewport(),
            qOverload<>(&QWidget::update));
    // Nothing reads from a closing file; the same result is read from the new one.
    connect(&m_collection, &Collection::aboutToClose, this, [this] {
        m_model->clear();
        m_stale = true;
    });
    connect(&m_collection, &Collection::closed, this, &ResultTableWindow::updateStatus);
    // The count from the old file no longer holds; -1 makes the model count in the new file. A
    // hidden window applies this the next time it is shown.
    connect(&m_collection, &Collection::opened, this, [this] {
        m_resultCount = -1;
        m_stale = true;
        if (isVisible())
            apply();
    });
    updateStatus();
    updateButtons();
}

ResultTableWindow::~ResultTableWindow() = default;

// Falls back to the default columns when no settings exist or none are saved. Only widths above
// zero are kept, so the others get ResultColumns::defaultWidth. Example: a saved sort of "name
// desc" with name shown sorts name descending, "name" alone sorts ascending, and a sort column not
// shown is ignored.
void ResultTableWindow::readSettings()
{
    ResultColumns::Choice choice = ResultColumns::parse(
        m_services.settings ? m_services.settings->value(ColumnsKey) : QString());
    if (choice.columns.isEmpty())
        choice.columns = ResultColumns::defaults();
    for (int i = 0; i < choice.columns.size(); ++i) {
        if (choice.widths.value(i) > 0)
            m_widths.insert(choice.columns.at(i), choice.widths.at(i));
    }
    // "column" or "column desc"; a column not shown sorts nothing.
    const QString sort = m_services.settings ? m_services.settings->value(SortKey) : QString();
    store::ResultSort order;
    const QString column = sort.section(QLatin1Char(' '), 0, 0);
    if (choice.columns.contains(column)) {
        order.column = column;
        order.descending = sort.section(QLatin1Char(' '), 1, 1) == QLatin1String("desc");
    }
    m_restoring = true;
    m_model->setColumns(choice.columns);
    m_model->setSort(order);
    m_restoring = false;
    // Applies the saved widths and the sort mark, which the model's reset does not keep.
    restoreHeader();
}

// Widths are written in column order, 0 for a column never resized, which readSettings skips. An
// empty sort column is written as an empty string, the search order.
void ResultTableWindow::saveSettings()
{
    if (!m_services.settings)
        return;
    ResultColumns::Choice choice;
    choice.columns = m_model->columns();
    for (const QString& column : std::as_const(choice.columns))
        choice.widths.append(m_widths.value(column));
    m_services.settings->setValue(ColumnsKey, ResultColumns::format(choice));
    const store::ResultSort& sort = m_model->sortOrder();
    m_services.settings->setValue(
        SortKey, sort.column.isEmpty()
                     ? QString()
                     : sort.column + (sort.descending ? QStringLiteral(" desc") : QString()));
}

// A sort column not among the columns gives indexOf -1, which clears the sort mark.
void ResultTableWindow::restoreHeader()
{
    // A model reset forgets the widths and the sort mark.
    m_restoring = true;
    QHeaderView* header = m_table->horizontalHeader();
    const QStringList& columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i)
        header->resizeSection(
            i, m_widths.value(columns.at(i), ResultColumns::defaultWidth(columns.at(i))));
    const store::ResultSort& sort = m_model->sortOrder();
    header->setSortIndicator(int(columns.indexOf(sort.column)),
                             sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_restoring = false;
}

// An empty choice is ignored, so the table never ends up with no columns. The sort is copied
// before the columns change. If its column was removed, the sort falls back to the search order,
// which reloads the result.
void ResultTableWindow::setColumns(const QStringList& columns)
{
    if (columns.isEmpty())
        return;
    const store::ResultSort sort = m_model->sortOrder();
    m_restoring = true;
    m_model->setColumns(columns);
    // The sort goes with its column.
    if (!sort.column.isEmpty() && !columns.contains(sort.column))
        m_model->setSort({});
    m_restoring = false;
    restoreHeader();
    saveSettings();
}

ResultColumnsDialog* ResultTableWindow::columnsDialog() const
{
    return m_columnsDialog;
}

// The dialog is built the first time and opened window-modal by open(); it deletes itself when
// closed, and only an accepted dialog changes the columns.
void ResultTableWindow::chooseColumns()
{
    if (!m_columnsDialog) {
        m_columnsDialog = new ResultColumnsDialog(m_model->columns(), this);
        m_columnsDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_columnsDialog, &QDialog::accepted, this, [this] {
            if (m_columnsDialog)
                setColumns(m_columnsDialog->columns());
        });
    }
    m_columnsDialog->open();
}

// With shown false the table is emptied on apply. The count goes on to the model, where a negative
// value makes the store count.
void ResultTableWindow::setCurrentResult(bool shown, const store::SearchCriteria& criteria,
                                         int count)
{
    m_shown = shown;
    m_criteria = criteria;
    m_resultCount = count;
    if (isVisible())
        apply();
    else
        m_stale = true;
}

// Clears the stale mark first. With no shown result or a closed collection, the model is emptied
// instead.
void ResultTableWindow::apply()
{
    m_stale = false;
    if (m_shown && m_collection.isOpen())
        m_model->setResult(m_criteria, m_resultCount);
    else
        m_model->clear();
}

void ResultTableWindow::setCurrentItem(qint64 id)
{
    m_currentId = id;
    if (isVisible())
        selectCurrent();
}

void ResultTableWindow::selectCurrent()
{
    // The main window moved on by itself: a choice still waiting is old.
    if (m_follow->isActive() && m_pendingId != m_currentId)
        m_follow->stop();
    // -1 when the item is not among the known ids, for example beyond the first screen; idsArrived
    // tries again.
    const int row = m_model->rowOf(m_currentId);
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row, 0);
    // Already current and selected: nothing is moved, so the view does not scroll back.
    if (m_table->currentIndex().row() == row &&
        m_table->selectionModel()->isRowSelected(row, QModelIndex()))
        return;
    m_syncing = true;
    m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    m_table->scrollTo(index);
    m_syncing = false;
}

// Rows with no id yet are ignored. The id becomes current at once, so selectCurrent() does not
// move the selection back, while reporting it waits for the timer.
void ResultTableWindow::chooseRow(int row)
{
    const qint64 id = m_model->idAt(row);
    if (id == 0)
        return;
    m_currentId = id;
    m_pendingId = id;
    m_follow->start();
}

// Swapping the pending id for 0 means a second call, such as the mouse release after Enter already
// followed, emits nothing.
void ResultTableWindow::follow()
{
    m_follow->stop();
    const qint64 id = std::exchange(m_pendingId, 0);
    if (id != 0)
        Q_EMIT itemChosen(id);
}

void ResultTableWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        apply();
}

// Settings are saved and synced when the window hides, so widths changed in memory reach the
// settings file.
void ResultTableWindow::hideEvent(QHideEvent* event)
{
    saveSettings();
    if (m_services.settings)
        m_services.settings->sync();
    QWidget::hideEvent(event);
}

bool ResultTableWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Copy is taken over to copy whole selected rows. Enter or Return reports the current row at
    // once and is consumed even when there is no current row.
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The view would copy its one current cell.
        if (key->matches(QKeySequence::Copy)) {
            copySelection();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QModelIndex current = m_table->currentIndex();
            if (current.isValid()) {
                chooseRow(current.row());
                follow();
            }
            return true;
        }
    }
    // A click is one deliberate choice: followed at once.
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease &&
        m_follow->isActive())
        follow();
    return QWidget::eventFilter(watched, event);
}

// Takes every row of every selection range, sorted and with duplicates removed. Example: ranges 2
// to 4 and 3 to 6 give 2, 3, 4, 5, 6.
QVector<int> ResultTableWindow::selectedRows() const
{
    QVector<int> rows;
    const QItemSelection selection = m_table->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.append(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// A selected row with no id yet fails the whole selection: an information message is shown and an
// empty list is returned, so copy and export do nothing.
QVector<qint64> ResultTableWindow::selectedIds()
{
    QVector<qint64> ids;
    const QVector<int> rows = selectedRows();
    ids.reserve(rows.size());
    for (const int row : rows) {
        const qint64 id = m_model->idAt(row);
        if (id == 0) {
            Messages(m_services.dialogs)
                .show(QStringLiteral("藏品列表还在读取中，请稍候再试。"), dlg::Icon::Information,
                      dlg::Buttons::Ok, dlg::Button::None, Title);
            return {};
        }
        ids.append(id);
    }
    return ids;
}

void ResultTableWindow::copySelection()
{
    const QVector<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // Called only for its check and message; texts() reads by row, not by these ids.
    if (selectedIds().isEmpty())
        return;
    QStringList captions;
    for (const QString& column : m_model->columns())
        captions.append(tsvCell(ResultColumns::caption(column)));
    QString text = captions.join(QLatin1Char('\t')) + QLatin1Char('\n');
    // Rows deleted meanwhile are missing from texts(), so the clipboard can hold fewer lines than
    // rows selected. After a read error it holds only the caption line.
    for (const QStringList& cells : m_model->texts(rows)) {
        QStringList line;
        for (const QString& cell : cells)
            line.append(tsvCell(cell));
        text += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    QGuiApplication::clipboard()->setText(text);
}

void ResultTableWindow::exportSelection(ExportFormat format)
{
    const QVector<qint64> ids = selectedIds();
    if (!ids.isEmpty())
        Q_EMIT exportRequested(ids, format);
}

// Checked in order: no open collection, an error, an empty result, ids still being read with the
// total so far, then the total alone.
void ResultTableWindow::updateStatus()
{
    QString text;
    if (!m_collection.isOpen())
        text = QStringLiteral("没有打开的藏品数据库。");
    else if (!m_error.isEmpty())
        text = QStringLiteral("读取藏品列表时出现错误：") + m_error;
    else if (!m_model->hasResult() || m_model->totalCount() == 0)
        text = QStringLiteral("没有符合条件的藏品。");
    else if (!m_model->idsComplete())
        text = QStringLiteral("共 %1 件藏品（正在读取其余的行……）").arg(m_model->totalCount());
    else
        text = QStringLiteral("共 %1 件藏品").arg(m_model->totalCount());
    m_count->setText(text);
    updateButtons();
}

void ResultTableWindow::updateButtons()
{
    // Copy and every export, as button and as menu action, need a selection. The columns button
    // stays enabled regardless.
    const bool any = m_table->selectionModel()->hasSelection();
    m_copy->setEnabled(any);
    m_copyAction->setEnabled(any);
    for (QPushButton* b : {m_exportCsv, m_exportXlsx, m_exportPdf})
        b->setEnabled(any);
    for (QAction* a : {m_exportCsvAction, m_exportXlsxAction, m_exportPdfAction})
        a->setEnabled(any);
    m_columns->setEnabled(true);
}
