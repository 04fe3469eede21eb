/*
 * Counts items grouped by a chosen field, over all items or over the current result, and shows
 * them as a table and as a bar or pie chart. reload reads through BackgroundRead from the
 * collection's database path. The worker returns a closure that stores the groups in m_groups and
 * calls showGroups, which refills the table, the chart, the status line and the buttons. Changes
 * to the collection, the grouping or the scope all call reload; while the window is hidden, reload
 * only sets m_stale and showEvent catches up. The chart kind redraws from the held groups without
 * reading again. The CSV and PNG exports build the whole file in memory and write it through
 * SafeFile to a path chosen in askTarget.
 */
#include "statistics/StatisticsWindow.h"

#include "common/BackgroundRead.h"
#include "common/Messages.h"
#include "files/CsvWriter.h"
#include "files/SafeFile.h"
#include "platform/DialogService.h"
#include "platform/Services.h"
#include "statistics/UnreadableValuesDialog.h"
#include "store/collection/Collection.h"
#include "store/database/Database.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPieSeries>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

using store::ItemStatistics;

namespace {

const QString Title = QStringLiteral("藏品统计");
// A pie of more slices than this shows the largest and one slice for the rest.
constexpr int PieSlices = 12;

QTableWidgetItem* cell(const QString& text, bool number, bool bold)
{
    auto* item = new QTableWidgetItem(text);
    // Cells are selectable but not editable.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (bold) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    return item;
}

QLabel* labelFor(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    // chopped(1) drops the trailing full-width colon, so the caption "图表：" names the combo box
    // "图表".
    buddy->setAccessibleName(text.chopped(1));
    return label;
}

} // namespace

StatisticsWindow::StatisticsWindow(const Services& services, Collection& collection,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services), m_collection(collection)
{
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(Title);
    resize(860, 560);
    m_reading = new BackgroundRead(this);

    m_grouping = new QComboBox(this);
    m_grouping->setObjectName(QStringLiteral("StatsGrouping"));
    for (const ItemStatistics::Grouping g : ItemStatistics::groupings())
        m_grouping->addItem(ItemStatistics::caption(g), int(g));
    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("StatsScope"));
    // Index 1 is the current result; scope() and setCurrentCriteria test for index 1, so this
    // order matters.
    m_scope->addItems({QStringLiteral("全部藏品"), QStringLiteral("当前检索结果")});
    m_chartKind = new QComboBox(this);
    m_chartKind->setObjectName(QStringLiteral("StatsChartKind"));
    // Index 1 is the pie chart, as tested in fillChart.
    m_chartKind->addItems({QStringLiteral("柱状图"), QStringLiteral("饼图")});

    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("StatsTable"));
    m_table->setAccessibleName(QStringLiteral("统计表"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("分组"), QStringLiteral("件数"),
                                        QStringLiteral("数量合计"),
                                        QStringLiteral("估计价值合计")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);

    m_chartView = new QChartView(new QChart, this);
    m_chartView->setObjectName(QStringLiteral("StatsChart"));
    m_chartView->setAccessibleName(QStringLiteral("统计图"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumWidth(360);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatsStatus"));
    m_unreadableText = new QLabel(this);
    m_unreadableText->setObjectName(QStringLiteral("StatsUncountedCount"));
    m_showUnreadable = new QPushButton(QStringLiteral("查看无法计算的估计价值…"), this);
    m_showUnreadable->setObjectName(QStringLiteral("StatsShowUncounted"));
    m_saveCsv = new QPushButton(QStringLiteral("保存为CSV…"), this);
    m_saveCsv->setObjectName(QStringLiteral("StatsSaveCsv"));
    m_savePng = new QPushButton(QStringLiteral("保存图表为PNG…"), this);
    m_savePng->setObjectName(QStringLiteral("StatsSavePng"));

    auto* choices = new QHBoxLayout;
    choices->addWidget(labelFor(QStringLiteral("分组字段："), m_grouping, this));
    choices->addWidget(m_grouping);
    choices->addSpacing(16);
    choices->addWidget(labelFor(QStringLiteral("统计范围："), m_scope, this));
    choices->addWidget(m_scope);
    choices->addSpacing(16);
    choices->addWidget(labelFor(QStringLiteral("图表："), m_chartKind, this));
    choices->addWidget(m_chartKind);
    choices->addStretch(1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_table);
    splitter->addWidget(m_chartView);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);

    auto* unreadable = new QHBoxLayout;
    unreadable->addWidget(m_status);
    unreadable->addWidget(m_unreadableText, 1);
    unreadable->addWidget(m_showUnreadable);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_saveCsv);
    buttons->addWidget(m_savePng);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(splitter, 1);
    layout->addLayout(unreadable);
    layout->addLayout(buttons);

    // Grouping and scope changes read again, while a chart kind change only redraws from m_groups.
    connect(m_grouping, &QComboBox::currentIndexChanged, this, &StatisticsWindow::reload);
    connect(m_scope, &QComboBox::currentIndexChanged, this, &StatisticsWindow::reload);
    connect(m_chartKind, &QComboBox::currentIndexChanged, this, &StatisticsWindow::fillChart);
    connect(m_showUnreadable, &QPushButton::clicked, this, &StatisticsWindow::showUnreadable);
    connect(m_saveCsv, &QPushButton::clicked, this, &StatisticsWindow::saveCsv);
    connect(m_savePng, &QPushButton::clicked, this, &StatisticsWindow::savePng);
    connect(&m_collection, &Collection::itemsChanged, this, &StatisticsWindow::reload);
    connect(&m_collection, &Collection::categoriesChanged, this, &StatisticsWindow::reload);
    connect(&m_collection, &Collection::opened, this, &StatisticsWindow::reload);
    // Stops any read before the collection closes and marks the window stale; the opened signal
    // reloads it later.
    connect(&m_collection, &Collection::aboutToClose, this, &StatisticsWindow::clear);
    // With no groups yet, this shows "no items" and disables the export buttons until the first
    // read.
    showGroups();
}

StatisticsWindow::~StatisticsWindow() = default;

void StatisticsWindow::setCurrentCriteria(const store::SearchCriteria& criteria)
{
    m_currentCriteria = criteria;
    // The criteria are always kept, but they are read again only when the scope is the current
    // result.
    if (m_scope->currentIndex() == 1)
        reload();
}

bool StatisticsWindow::isReading() const
{
    return m_reading->isRunning();
}

void StatisticsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        reload();
}

const store::SearchCriteria* StatisticsWindow::scope() const
{
    // A null result means all items.
    if (m_scope->currentIndex() != 1)
        return nullptr;
    static const store::SearchCriteria everything;
    // Before any criteria arrive, the current-result scope still passes a default-constructed
    // SearchCriteria rather than null.
    return m_currentCriteria ? &*m_currentCriteria : &everything;
}

QString StatisticsWindow::groupingCaption() const
{
    return m_grouping->currentText();
}

void StatisticsWindow::reload()
{
    // Hidden, it only notes that it is behind.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    // With no collection open, stops any running read and shows an empty result.
    if (!m_collection.isOpen()) {
        m_reading->stop();
        m_groups.clear();
        showGroups();
        return;
    }
    // Counted on a worker: a million items take about a second, and the
    // window keeps painting meanwhile.
    const auto grouping = ItemStatistics::Grouping(m_grouping->currentData().toInt());
    // The criteria are copied into an optional that the worker's lambda captures by value, so the
    // worker never points into m_currentCriteria, which the window may replace meanwhile.
    std::optional<store::SearchCriteria> scopeCriteria;
    if (const store::SearchCriteria* s = scope())
        scopeCriteria = *s;
    m_status->setText(QStringLiteral("正在统计…"));
    // Used both for a failure reported by the worker and as the error callback of BackgroundRead.
    const auto failed = [this](const StoreError& error) {
        m_groups.clear();
        showGroups();
        m_status->setText(QStringLiteral("统计藏品时出现错误：") + error.description());
    };
    m_reading->start(
        m_collection.database()->path(),
        [this, grouping, scopeCriteria, failed](Database& db, const BackgroundRead::KeepGoing&,
                                                StoreError* error) -> std::function<void()> {
            QList<ItemStatistics::Group> groups;
            if (!ItemStatistics::read(db, grouping, scopeCriteria ? &*scopeCriteria : nullptr,
                                      &groups, error)) {
                // The closure runs after the worker's call has ended, so it keeps a copy of the
                // error, not the pointer.
                const StoreError why = *error;
                return [failed, why] { failed(why); };
            }
            // The worker only reads. Storing the groups, redrawing and emitting groupsShown are
            // left to this returned closure.
            return [this, groups] {
                m_groups = groups;
                showGroups();
                Q_EMIT groupsShown();
            };
        },
        failed);
}

void StatisticsWindow::clear()
{
    m_reading->stop();
    m_groups.clear();
    m_stale = true;
    // Stale, so showing the window again reads afresh.
    showGroups();
}

void StatisticsWindow::showGroups()
{
    fillTable();
    fillChart();
    // A total with an empty name, used here only for the count of items whose estimated value is
    // not a number.
    const ItemStatistics::Group total = ItemStatistics::total(m_groups, QString());
    m_status->setText(m_groups.isEmpty() ? QStringLiteral("没有藏品。") : QString());
    m_unreadableText->setText(
        total.unreadable > 0
            ? QStringLiteral("有 %1 件藏品的估计价值不是数字，未计入估计价值合计。")
                  .arg(total.unreadable)
            : QString());
    m_showUnreadable->setEnabled(total.unreadable > 0);
    m_saveCsv->setEnabled(!m_groups.isEmpty());
    m_savePng->setEnabled(!m_groups.isEmpty());
}

// Rebuilds the table as the groups plus a bold total row; for 3 groups that makes 4 rows, with row
// 3 in bold. Nothing is shown when there are no groups.
void StatisticsWindow::fillTable()
{
    m_table->setRowCount(0);
    if (m_groups.isEmpty())
        return;
    QList<ItemStatistics::Group> rows = m_groups;
    rows.append(ItemStatistics::total(m_groups, QStringLiteral("合计")));
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const ItemStatistics::Group& g = rows.at(r);
        const bool total = r == rows.size() - 1;
        m_table->setItem(r, 0, cell(g.name, false, total));
        m_table->setItem(r, 1, cell(QString::number(g.items), true, total));
        m_table->setItem(r, 2, cell(QString::number(g.quantity), true, total));
        m_table->setItem(r, 3, cell(ItemStatistics::valueText(g.valueFen), true, total));
    }
    m_table->resizeColumnsToContents();
    // resizeColumnsToContents overrides the section modes, so the first column is set back to
    // stretch.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Draws a pie when the pie kind is chosen and there are groups, and bars when there are groups
// otherwise. With no groups the chart has only its title.
void StatisticsWindow::fillChart()
{
    // A new chart each time: the view deletes the one it showed.
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("按%1统计藏品件数").arg(groupingCaption()));
    chart->legend()->setVisible(false);
    if (!m_groups.isEmpty() && m_chartKind->currentIndex() == 1) {
        auto* pie = new QPieSeries(chart);
        qint64 rest = 0;
        for (int i = 0; i < m_groups.size(); ++i) {
            const ItemStatistics::Group& g = m_groups.at(i);
            // Only the first PieSlices groups in m_groups order get their own slice. The rest are
            // summed, so 15 groups give 12 slices plus one slice holding the counts of groups 13
            // to 15.
            if (i < PieSlices)
                pie->append(QStringLiteral("%1（%2）").arg(g.name).arg(g.items), qreal(g.items));
            else
                rest += g.items;
        }
        if (rest > 0)
            pie->append(QStringLiteral("其他（%1）").arg(rest), qreal(rest));
        pie->setLabelsVisible(true);
        chart->addSeries(pie);
    } else if (!m_groups.isEmpty()) {
        auto* set = new QBarSet(QStringLiteral("藏品件数"));
        QStringList names;
        qint64 most = 0;
        for (const ItemStatistics::Group& g : m_groups) {
            *set << qreal(g.items);
            names << g.name;
            most = qMax(most, g.items);
        }
        auto* bars = new QBarSeries(chart);
        bars->append(set);
        bars->setLabelsVisible(true);
        chart->addSeries(bars);
        auto* axis = new QBarCategoryAxis(chart);
        axis->append(names);
        chart->addAxis(axis, Qt::AlignBottom);
        bars->attachAxis(axis);
        auto* counts = new QValueAxis(chart);
        // Whole-number ticks: counts have no fractions.
        qint64 step = 1;
        // Picks the tick step: starting at 1, while more than 8 steps fit under the tallest bar,
        // multiply by 10 if more than 40 steps fit, otherwise by 2. For a tallest bar of 250, the
        // steps go 1, 10, 20, 40 and stop, since 250/40 is 6.
        while (most / step > 8)
            step *= most / step > 40 ? 10 : 2;
        // Integer division puts the top one step above the tallest bar's step. For 250 and a step
        // of 40 that gives (6+1)*40 = 280; for a tallest bar of 0 it gives 1.
        const qint64 top = (most / step + 1) * step;
        counts->setLabelFormat(QStringLiteral("%d"));
        counts->setTickType(QValueAxis::TicksDynamic);
        counts->setTickAnchor(0);
        counts->setTickInterval(qreal(step));
        counts->setRange(0, qreal(top));
        chart->addAxis(counts, Qt::AlignLeft);
        bars->attachAxis(counts);
    }
    QChart* old = m_chartView->chart();
    m_chartView->setChart(chart);
    delete old;
}

void StatisticsWindow::showUnreadable()
{
    // Reads on the window's thread, not through BackgroundRead, and over the same scope as the
    // table.
    if (!m_collection.isOpen())
        return;
    QList<ItemStatistics::UnreadableValue> values;
    StoreError error;
    if (!ItemStatistics::unreadable(*m_collection.database(), scope(), &values, &error)) {
        Messages(m_services.dialogs)
            .show(QStringLiteral("读取估计价值时出现错误：") + error.description(),
                  dlg::Icon::Exclamation, dlg::Buttons::Ok, dlg::Button::None, Title);
        return;
    }
    // Created once, parented to this window, and reused for later lists.
    if (!m_unreadableDialog)
        m_unreadableDialog = new UnreadableValuesDialog(this);
    m_unreadableDialog->showValues(values);
}

// Returns the chosen path, or an empty string when the dialog is cancelled or the choice is
// refused; the callers treat empty as nothing to do.
QString StatisticsWindow::askTarget(const QString& title, const QString& filter, const QString& ext)
{
    dlg::FileDialogRequest request;
    request.title = title;
    request.filter = filter;
    request.filterIndex = 1;
    request.defaultExt = ext;
    request.overwritePrompt = true;
    request.hideReadOnly = true;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when there is no documents location or it is not a folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    request.initialDir = folder;
    request.initialFile = QStringLiteral("藏品统计-%1.%2").arg(groupingCaption(), ext);
    const dlg::FileDialogResult chosen = m_services.dialogs->saveFile(request);
    if (!chosen.confirmed || chosen.path.isEmpty())
        return {};
    // Refuses the collection's own database file by comparing absolute paths, so an export cannot
    // overwrite it.
    if (QFileInfo(chosen.path).absoluteFilePath() ==
        QFileInfo(m_collection.path()).absoluteFilePath()) {
        Messages(m_services.dialogs)
            .show(QStringLiteral("不能把藏品数据库文件本身作为保存的文件，请另选一个文件名！"),
                  dlg::Icon::Exclamation, dlg::Buttons::Ok, dlg::Button::None, Title);
        return {};
    }
    return chosen.path;
}

void StatisticsWindow::writeFile(const QString& path, const QByteArray& bytes, const QString& what)
{
    FileError error;
    // A failure is reported in a message box; success is silent.
    if (!SafeFile::writeWhole(path, bytes, &error)) {
        Messages(m_services.dialogs)
            .show(QStringLiteral("保存%1时出现错误：").arg(what) + error.description(),
                  dlg::Icon::Exclamation, dlg::Buttons::Ok, dlg::Button::None, Title);
    }
}

void StatisticsWindow::saveCsv()
{
    if (m_groups.isEmpty())
        return;
    const QString path = askTarget(QStringLiteral("保存统计表"),
                                   QStringLiteral("CSV 文件 (*.csv)|*.csv"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // The whole CSV is built in memory and handed to writeWhole in one piece.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvWriter csv(&buffer);
    // The mark lets spreadsheet programs read the Chinese text.
    csv.writeBom();
    // Same rows as the table: a header, one row per group, then the total row.
    csv.writeRow(ItemStatistics::header());
    for (const ItemStatistics::Group& g : m_groups)
        csv.writeRow(ItemStatistics::row(g));
    csv.writeRow(ItemStatistics::row(ItemStatistics::total(m_groups, QStringLiteral("合计"))));
    // Flushed before buffer.data() is taken, so nothing the writer still holds is left out.
    csv.flush();
    writeFile(path, buffer.data(), QStringLiteral("统计表"));
}

void StatisticsWindow::savePng()
{
    if (m_groups.isEmpty())
        return;
    const QString path = askTarget(QStringLiteral("保存统计图"),
                                   QStringLiteral("PNG 图片 (*.png)|*.png"), QStringLiteral("png"));
    if (path.isEmpty())
        return;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // grab() renders the view as it is on screen, at its current size and chart kind, so the PNG
    // matches what the user sees.
    m_chartView->grab().save(&buffer, "PNG");
    writeFile(path, buffer.data(), QStringLiteral("统计图"));
}
