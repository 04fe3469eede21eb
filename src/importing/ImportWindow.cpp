/*
 * Builds the import dialog and leads it through two pages: a preview page, where the user picks
 * how the file is read and where each column goes, and a summary page shown after the write.
 * load() fills the reading choices and calls reread(), which opens the file and rebuilds the
 * mapping rows. Each later change to a mapping or an option goes to refresh(), which shows the
 * first rows at once and starts ImportScan on the whole file. The import button stays off until
 * that scan comes back complete with ready rows. startImport() then runs ImportRun on this thread
 * while a busy box pumps events and offers a stop.
 */
#include "importing/ImportWindow.h"

#include "common/AppInfo.h"
#include "common/BusyBox.h"
#include "files/SafeFile.h"
#include "importing/CsvReader.h"
#include "importing/ImportFields.h"
#include "importing/ImportPreviewText.h"
#include "importing/ImportScan.h"
#include "importing/TableSource.h"
#include "importing/TextEncoding.h"
#include "importing/XlsxReader.h"
#include "platform/Clock.h"
#include "platform/DialogService.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "store/collection/Collection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int ReportEveryMs = 50; // keeps the box alive without slowing the write
// Preview columns wider than this are narrowed after fitting their contents, all except the last,
// which stretches.
constexpr int MaxColumnWidth = 260;
// Background for every cell of a refused row in the preview.
const QColor RefusedRow(255, 226, 226);
const QString BhKey = QStringLiteral("bh");

// The first entry of each reading choice means automatic; once a file is read, it also names what
// was found, in parentheses.
QString autoText(const QString& found)
{
    return found.isEmpty() ? QStringLiteral("自动检测")
                           : QStringLiteral("自动检测（%1）").arg(found);
}

// Red for a problem, otherwise the parent's text colour, so a label that was red goes back to
// normal; the label needs a parent widget.
void setProblemColour(QLabel* label, bool problem)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText,
                 problem ? QColor(200, 0, 0)
                         : label->parentWidget()->palette().color(QPalette::WindowText));
    label->setPalette(pal);
}

QTableWidget* makeTable(const QString& name, const QString& accessibleName, QWidget* parent)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setAccessibleName(accessibleName);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    return table;
}

// Equal absolute paths match even when neither file exists; otherwise both files must exist,
// because canonicalFilePath() is empty for a missing file.
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    if (fa.absoluteFilePath() == fb.absoluteFilePath())
        return true;
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

} // namespace

ImportWindow::ImportWindow(const Services& services, Collection& collection, QWidget* parent)
    : QDialog(parent), m_services(services), m_collection(collection), m_messages(services.dialogs)
{
    setObjectName(QStringLiteral("ImportWindow"));
    setWindowTitle(QStringLiteral("导入藏品"));
    setSizeGripEnabled(true);
    resize(900, 640);

    // The scan is a child of the window, so its destructor stops and joins the thread when the
    // window is destroyed.
    m_scan = new ImportScan(this);
    connect(m_scan, &ImportScan::progressed, this, &ImportWindow::scanProgressed);
    connect(m_scan, &ImportScan::finished, this, &ImportWindow::scanFinished);
    connect(m_scan, &ImportScan::failed, this, &ImportWindow::scanFailed);

    // Page 0 is the preview and page 1 the summary; load(), startImport() and showSummary() depend
    // on these indexes.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildPreviewPage());
    m_pages->addWidget(buildSummaryPage());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
}

ImportWindow::~ImportWindow() = default;

QWidget* ImportWindow::buildPreviewPage()
{
    auto* page = new QWidget(this);

    auto* fileBox = new QGroupBox(QStringLiteral("导入的文件"), page);
    auto* fileCaption = new QLabel(QStringLiteral("文件："), fileBox);
    m_fileLabel = new QLabel(fileBox);
    m_fileLabel->setObjectName(QStringLiteral("ImportFile"));
    m_fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fileLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_encodingCaption = new QLabel(QStringLiteral("文字编码："), fileBox);
    m_encodingCombo = new QComboBox(fileBox);
    m_encodingCombo->setObjectName(QStringLiteral("ImportEncoding"));
    m_encodingCaption->setBuddy(m_encodingCombo);
    m_delimiterCaption = new QLabel(QStringLiteral("分隔符："), fileBox);
    m_delimiterCombo = new QComboBox(fileBox);
    m_delimiterCombo->setObjectName(QStringLiteral("ImportDelimiter"));
    m_delimiterCaption->setBuddy(m_delimiterCombo);
    m_sheetCaption = new QLabel(QStringLiteral("工作表："), fileBox);
    m_sheetCombo = new QComboBox(fileBox);
    m_sheetCombo->setObjectName(QStringLiteral("ImportSheet"));
    m_sheetCombo->setMinimumContentsLength(12);
    m_sheetCaption->setBuddy(m_sheetCombo);
    // A change of encoding, delimiter or sheet reads the file again from the start; load() blocks
    // these signals while it refills the lists.
    for (QComboBox* combo : {m_encodingCombo, m_delimiterCombo, m_sheetCombo}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        connect(combo, &QComboBox::currentIndexChanged, this, &ImportWindow::reread);
    }
    auto* fileGrid = new QGridLayout(fileBox);
    fileGrid->addWidget(fileCaption, 0, 0);
    fileGrid->addWidget(m_fileLabel, 0, 1, 1, 7);
    auto* choices = new QHBoxLayout;
    choices->addWidget(m_encodingCaption);
    choices->addWidget(m_encodingCombo);
    choices->addSpacing(16);
    choices->addWidget(m_delimiterCaption);
    choices->addWidget(m_delimiterCombo);
    choices->addWidget(m_sheetCaption);
    choices->addWidget(m_sheetCombo);
    choices->addStretch(1);
    fileGrid->addLayout(choices, 1, 0, 1, 8);
    fileGrid->setColumnStretch(1, 1);

    auto* mappingBox = new QGroupBox(QStringLiteral("各列导入到哪个字段"), page);
    m_mappingTable = makeTable(QStringLiteral("ImportMappingTable"),
                               QStringLiteral("各列导入到哪个字段"), mappingBox);
    m_mappingTable->setColumnCount(3);
    m_mappingTable->setHorizontalHeaderLabels(
        {QStringLiteral("文件中的列"), QStringLiteral("第一行的内容"), QStringLiteral("导入到")});
    m_mappingTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_mappingTable->setFocusPolicy(Qt::NoFocus); // the keyboard goes to its lists
    QHeaderView* mappingHeader = m_mappingTable->horizontalHeader();
    mappingHeader->setSectionResizeMode(0, QHeaderView::Interactive);
    mappingHeader->setSectionResizeMode(1, QHeaderView::Stretch);
    mappingHeader->setSectionResizeMode(2, QHeaderView::Interactive);
    m_mappingTable->setColumnWidth(0, 200);
    m_mappingTable->setColumnWidth(2, 200);
    // Rows are a little taller than a combo so that the list in column 2 fits.
    m_mappingTable->verticalHeader()->setDefaultSectionSize(m_encodingCombo->sizeHint().height() +
                                                            2);

    m_createCategoriesCheck = new QCheckBox(QStringLiteral("自动创建不存在的分类"), mappingBox);
    m_createCategoriesCheck->setObjectName(QStringLiteral("ImportCreateCategories"));
    m_createCategoriesCheck->setChecked(true);
    auto* duplicatesCaption =
        new QLabel(QStringLiteral("自定义编号与已有藏品相同时："), mappingBox);
    m_duplicatesCombo = new QComboBox(mappingBox);
    m_duplicatesCombo->setObjectName(QStringLiteral("ImportDuplicates"));
    // In the order of ImportOptions::Duplicates.
    m_duplicatesCombo->addItems(
        {QStringLiteral("跳过"), QStringLiteral("更新已有藏品"), QStringLiteral("仍然添加")});
    duplicatesCaption->setBuddy(m_duplicatesCombo);
    // These options change only what the check decides, so they go to refresh() and the header is
    // not read again.
    connect(m_createCategoriesCheck, &QCheckBox::toggled, this, &ImportWindow::refresh);
    connect(m_duplicatesCombo, &QComboBox::currentIndexChanged, this, &ImportWindow::refresh);
    auto* options = new QHBoxLayout;
    options->addWidget(m_createCategoriesCheck);
    options->addSpacing(24);
    options->addWidget(duplicatesCaption);
    options->addWidget(m_duplicatesCombo);
    options->addStretch(1);
    auto* mappingLayout = new QVBoxLayout(mappingBox);
    mappingLayout->addWidget(m_mappingTable, 1);
    mappingLayout->addLayout(options);

    auto* previewBox = new QGroupBox(
        QStringLiteral("导入预览（显示前 %1 行）").arg(ImportPreview::ShownRows), page);
    m_previewTable =
        makeTable(QStringLiteral("ImportPreviewTable"), QStringLiteral("导入预览"), previewBox);
    m_previewTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_previewTable->horizontalHeader()->setStretchLastSection(true);
    m_previewTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    m_countsLabel = new QLabel(previewBox);
    m_countsLabel->setObjectName(QStringLiteral("ImportCounts"));
    m_countsLabel->setWordWrap(true);
    m_countsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problemsButton = new QPushButton(QStringLiteral("查看全部问题…"), previewBox);
    m_problemsButton->setObjectName(QStringLiteral("ImportShowProblems"));
    m_problemsButton->setAutoDefault(false);
    connect(m_problemsButton, &QPushButton::clicked, this, &ImportWindow::showProblems);
    auto* counts = new QHBoxLayout;
    counts->addWidget(m_countsLabel, 1);
    counts->addWidget(m_problemsButton, 0, Qt::AlignTop);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addWidget(m_previewTable, 1);
    previewLayout->addLayout(counts);

    auto* splitter = new QSplitter(Qt::Vertical, page);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(mappingBox);
    splitter->addWidget(previewBox);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 300});

    m_startButton = new QPushButton(QStringLiteral("导入"), page);
    m_startButton->setObjectName(QStringLiteral("ImportStart"));
    // Starts off; updateButtons() turns it on only after a complete check.
    m_startButton->setEnabled(false);
    m_startButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), page);
    m_cancelButton->setObjectName(QStringLiteral("ImportCancel"));
    m_cancelButton->setAutoDefault(false);
    connect(m_startButton, &QPushButton::clicked, this, &ImportWindow::startImport);
    // Cancel goes through reject(), which does nothing while a write is running.
    connect(m_cancelButton, &QPushButton::clicked, this, &ImportWindow::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_cancelButton);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fileBox);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    return page;
}

QWidget* ImportWindow::buildSummaryPage()
{
    auto* page = new QWidget(this);
    m_outcomeLabel = new QLabel(page);
    m_outcomeLabel->setObjectName(QStringLiteral("ImportOutcome"));
    m_outcomeLabel->setWordWrap(true);
    QFont bold = m_outcomeLabel->font();
    bold.setBold(true);
    m_outcomeLabel->setFont(bold);
    m_summaryEdit = new QPlainTextEdit(page);
    m_summaryEdit->setObjectName(QStringLiteral("ImportSummary"));
    m_summaryEdit->setAccessibleName(QStringLiteral("导入报告"));
    m_summaryEdit->setReadOnly(true);
    m_summaryEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_saveReportButton = new QPushButton(QStringLiteral("保存报告…"), page);
    m_saveReportButton->setObjectName(QStringLiteral("ImportSaveReport"));
    m_saveReportButton->setAutoDefault(false);
    m_closeButton = new QPushButton(QStringLiteral("关闭"), page);
    m_closeButton->setObjectName(QStringLiteral("ImportClose"));
    connect(m_saveReportButton, &QPushButton::clicked, this, &ImportWindow::saveReport);
    // Closing after an import accepts the dialog.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_saveReportButton);
    buttons->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outcomeLabel);
    layout->addWidget(m_summaryEdit, 1);
    layout->addLayout(buttons);
    return page;
}

void ImportWindow::load(const QString& path)
{
    // Clearing m_header makes fillMapping() rebuild the mapping rows even when the new file's
    // header matches the last one.
    m_path = path;
    m_header.clear();
    m_fileLabel->setText(QDir::toNativeSeparators(path));
    m_fileLabel->setToolTip(m_fileLabel->text());
    // Decided by the file's content, by the same test ImportSources::make() uses.
    const bool workbook = ImportSources::isWorkbook(path);
    {
        // Blocking the combos keeps each clear() and addItem() from calling reread() before the
        // lists are complete; reread() runs once at the end.
        const QSignalBlocker encoding(m_encodingCombo);
        const QSignalBlocker delimiter(m_delimiterCombo);
        const QSignalBlocker sheet(m_sheetCombo);
        m_encodingCombo->clear();
        m_encodingCombo->addItem(autoText({}));
        m_encodingCombo->addItems(TextEncoding::names());
        m_delimiterCombo->clear();
        m_delimiterCombo->addItem(autoText({}));
        m_delimiterCombo->addItems(CsvReader::delimiterNames());
        m_sheetCombo->clear();
        if (workbook) {
            TableError error;
            // A sheet list that cannot be read leaves the combo empty, and choice() then asks for
            // sheet 0.
            m_sheetCombo->addItems(XlsxReader::sheetNames(path, &error));
        }
    }
    // Encoding and delimiter apply only to text files, and the sheet list only to workbooks.
    for (QWidget* w :
         {static_cast<QWidget*>(m_encodingCaption), static_cast<QWidget*>(m_encodingCombo),
          static_cast<QWidget*>(m_delimiterCaption), static_cast<QWidget*>(m_delimiterCombo)})
        w->setVisible(!workbook);
    m_sheetCaption->setVisible(workbook);
    m_sheetCombo->setVisible(workbook);
    m_pages->setCurrentIndex(0);
    reread();
}

ImportSources::Choice ImportWindow::choice() const
{
    ImportSources::Choice choice;
    // Index 0 means automatic and keeps the reader's default; index e picks entry e - 1, so
    // names() and the Kind values, and delimiterNames() and delimiters(), must keep the same
    // order.
    if (const int e = m_encodingCombo->currentIndex(); e > 0)
        choice.csv.encoding = TextEncoding::Kind(e - 1);
    if (const int d = m_delimiterCombo->currentIndex(); d > 0)
        choice.csv.delimiter = CsvReader::delimiters().value(d - 1);
    // With no sheets the index is -1, which becomes sheet 0.
    choice.sheet = qMax(0, m_sheetCombo->currentIndex());
    return choice;
}

ImportMapping ImportWindow::mapping() const
{
    QStringList keys;
    // One key per file column, in column order; an empty key leaves that column out.
    for (const QComboBox* combo : m_targetCombos)
        keys << combo->currentData().toString();
    return ImportMapping(keys);
}

ImportOptions ImportWindow::options() const
{
    ImportOptions options;
    options.mapping = mapping();
    options.createCategories = m_createCategoriesCheck->isChecked();
    options.duplicates = ImportOptions::Duplicates(m_duplicatesCombo->currentIndex());
    options.baseFolder = QFileInfo(m_path).absolutePath();
    return options;
}

void ImportWindow::reread()
{
    // Stops any running scan and clears m_checked, so the import cannot start on a result from the
    // old reading.
    m_scan->stop();
    m_checked = false;
    const std::unique_ptr<TableSource> source = ImportSources::make(m_path, choice());
    TableError error;
    // A fresh reader, opened here only for the header and the first row.
    m_readable = source->open(&error);
    if (!m_readable) {
        // An unreadable file clears the mapping rows and the preview and shows the reader's error
        // in red.
        fillMapping({}, {});
        clearPreview();
        showCounts(error.description(), true);
        updateButtons();
        return;
    }
    fillFoundNames(*source);
    QStringList firstRow;
    source->next(&firstRow); // none: the check says why
    fillMapping(source->header(), firstRow);
    refresh();
}

void ImportWindow::fillFoundNames(const TableSource& source)
{
    // The found names describe the file only when nothing else was chosen.
    if (m_encodingCombo->currentIndex() == 0)
        m_encodingCombo->setItemText(0, autoText(source.encodingName()));
    if (m_delimiterCombo->currentIndex() == 0)
        m_delimiterCombo->setItemText(0, autoText(source.delimiterName()));
}

void ImportWindow::fillMapping(const QStringList& header, const QStringList& firstRow)
{
    // The lists are rebuilt only when the header changes, so rereading with another encoding that
    // gives the same header keeps the user's choices.
    if (header != m_header || m_targetCombos.size() != header.size()) {
        m_header = header;
        ImportMapping initial;
        // A remembered mapping is used only when it has one key per column; otherwise one is
        // guessed from the header.
        if (!ImportMapping::remembered(*m_services.settings, header, &initial) ||
            initial.columnCount() != header.size())
            initial = ImportMapping::guess(header);
        m_targetCombos.clear();
        m_mappingTable->setRowCount(0);
        m_mappingTable->setRowCount(int(header.size()));
        // Tab order runs from the sheet list through each column's list in turn to the categories
        // box.
        QWidget* previous = m_sheetCombo;
        for (int column = 0; column < header.size(); ++column) {
            // A blank header cell shows its place counted from 1, so index 2 reads as the third
            // column.
            const QString title = header[column].trimmed().isEmpty()
                                      ? QStringLiteral("（第 %1 列）").arg(column + 1)
                                      : header[column];
            auto* titleItem = new QTableWidgetItem(title);
            titleItem->setToolTip(title);
            m_mappingTable->setItem(column, 0, titleItem);
            auto* combo = new QComboBox;
            combo->setObjectName(QStringLiteral("ImportTarget_%1").arg(column));
            combo->setAccessibleName(QStringLiteral("“%1”列导入到").arg(title));
            combo->setFocusPolicy(Qt::StrongFocus);
            for (const ImportFields::Target& target : ImportFields::targets())
                combo->addItem(target.caption, target.key);
            // A key the targets lack gives -1, which falls back to the first target.
            combo->setCurrentIndex(qMax(0, combo->findData(initial.key(column))));
            // The filter keeps the mouse wheel from changing a list the pointer merely passes
            // over.
            combo->installEventFilter(this);
            connect(combo, &QComboBox::currentIndexChanged, this, &ImportWindow::refresh);
            m_mappingTable->setCellWidget(column, 2, combo);
            m_targetCombos.append(combo);
            setTabOrder(previous, combo);
            previous = combo;
        }
        setTabOrder(previous, m_createCategoriesCheck);
    }
    // The first row's cells are refilled every time, because another encoding changes them even
    // when the header stays the same; a short row leaves its missing cells empty.
    for (int column = 0; column < header.size(); ++column) {
        auto* valueItem = new QTableWidgetItem(firstRow.value(column));
        valueItem->setToolTip(firstRow.value(column));
        m_mappingTable->setItem(column, 1, valueItem);
    }
}

void ImportWindow::refresh()
{
    // Stops the old scan before its result can arrive for options that no longer hold.
    m_scan->stop();
    m_checked = false;
    if (!m_readable) {
        updateButtons();
        return;
    }
    const ImportOptions chosen = options();
    // The duplicates choice matters only when 自定义编号 is mapped.
    m_duplicatesCombo->setEnabled(chosen.mapping.has(BhKey));
    // A mapping problem ends the check before anything is read, and its text takes the place of
    // the counts.
    if (const QString problem = chosen.mapping.problem(); !problem.isEmpty()) {
        clearPreview();
        showCounts(problem, true);
        updateButtons();
        return;
    }
    const std::unique_ptr<TableSource> source = ImportSources::make(m_path, choice());
    // The first ShownRows rows are scanned here on the window's thread with the collection's own
    // database, so the table fills at once; the counts for the whole file come later from
    // ImportScan.
    const ImportPreview first =
        ImportPreview::scan(*source, chosen, *m_collection.database(), true);
    if (first.error.isError()) {
        clearPreview();
        showCounts(first.error.description(), true);
        updateButtons();
        return;
    }
    m_preview = first;
    showRows(first);
    // Shows the running counter at 0 until the scan reports.
    scanProgressed(0);
    // The scan gets the collection's path and opens its own read-only connection on its thread.
    m_scan->start({m_path, choice(), chosen, m_collection.path()});
    updateButtons();
}

void ImportWindow::clearPreview()
{
    // Resets m_preview as well, so updateButtons() sees no ready rows.
    m_preview = {};
    m_previewTable->clear();
    m_previewTable->setRowCount(0);
    m_previewTable->setColumnCount(0);
}

void ImportWindow::showRows(const ImportPreview& preview)
{
    // Row number and action come first and the problems last, around one column for each mapped
    // target.
    const QList<ImportPreviewText::Column> columns = ImportPreviewText::columns(mapping());
    QStringList titles{QStringLiteral("行号"), QStringLiteral("处理")};
    for (const ImportPreviewText::Column& column : columns)
        titles << column.caption;
    titles << QStringLiteral("问题");
    m_previewTable->clear();
    m_previewTable->setColumnCount(int(titles.size()));
    m_previewTable->setHorizontalHeaderLabels(titles);
    // At most ShownRows rows are shown, however many the preview holds.
    m_previewTable->setRowCount(
        int(qMin<qsizetype>(preview.rows.size(), ImportPreview::ShownRows)));
    for (int r = 0; r < m_previewTable->rowCount(); ++r) {
        const ImportRow& row = preview.rows[r];
        QStringList cells{QString::number(row.rowNumber), ImportPreviewText::action(row.action)};
        for (const ImportPreviewText::Column& column : columns)
            cells << ImportPreviewText::cell(row, column);
        cells << row.problems.join(QStringLiteral("；"));
        const QString tip = row.problems.join(QLatin1Char('\n'));
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // A refused row is coloured across all of its cells.
            if (!row.ready())
                item->setBackground(RefusedRow);
            // A refused row shows its reasons, one per line, as the tip of every cell; a ready row
            // shows each cell's own text.
            item->setToolTip(tip.isEmpty() ? cells[c] : tip);
            m_previewTable->setItem(r, c, item);
        }
    }
    m_previewTable->resizeColumnsToContents();
    // Stopping at c + 1 leaves the last column to stretch.
    for (int c = 0; c + 1 < m_previewTable->columnCount(); ++c)
        m_previewTable->setColumnWidth(c, qMin(m_previewTable->columnWidth(c), MaxColumnWidth));
    // The header stretches its new last column only when told again.
    m_previewTable->horizontalHeader()->setStretchLastSection(false);
    m_previewTable->horizontalHeader()->setStretchLastSection(true);
}

void ImportWindow::showCounts(const QString& text, bool problem)
{
    m_countsLabel->setText(text);
    setProblemColour(m_countsLabel, problem);
}

void ImportWindow::scanProgressed(qint64 rows)
{
    showCounts(QStringLiteral("正在检查全部数据……已读 %1 行").arg(rows), false);
}

void ImportWindow::scanFinished(const ImportPreview& preview)
{
    m_preview = preview;
    // The rows on show are the same; the user's scrolling is kept.
    const int scrolled = m_previewTable->verticalScrollBar()->value();
    showRows(preview);
    m_previewTable->verticalScrollBar()->setValue(scrolled);
    if (preview.error.isError())
        showCounts(preview.error.description(), true);
    else
        showCounts(ImportPreviewText::counts(preview), false);
    // Only a scan that read to the end without an error lets the import start; a stopped or broken
    // one leaves the button off.
    m_checked = preview.complete && !preview.error.isError();
    updateButtons();
    // checked is emitted after either a result or a failure.
    Q_EMIT checked();
}

void ImportWindow::scanFailed(const QString& error)
{
    // m_checked stays false from refresh(), so the import button stays off.
    showCounts(QStringLiteral("无法读取藏品数据库：") + error, true);
    updateButtons();
    Q_EMIT checked();
}

void ImportWindow::updateButtons()
{
    // Needs no write running, a complete check, at least one ready row and a mapping without a
    // problem; a file whose rows are all refused cannot be imported.
    m_startButton->setEnabled(!m_importing && m_checked && m_preview.ready > 0 &&
                              mapping().problem().isEmpty());
    // Needs the same complete check, then at least one refused row or missing file.
    m_problemsButton->setEnabled(m_checked &&
                                 (m_preview.refused > 0 || !m_preview.missingFiles.isEmpty()));
}

void ImportWindow::showProblems()
{
    // A non-modal box that deletes itself when closed; its text is m_preview as it was when the
    // box opened.
    auto* box = new QDialog(this);
    box->setObjectName(QStringLiteral("ImportProblems"));
    box->setWindowTitle(QStringLiteral("导入时的问题"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->resize(640, 420);
    auto* text = new QPlainTextEdit(box);
    text->setObjectName(QStringLiteral("ImportProblemsText"));
    text->setAccessibleName(QStringLiteral("导入时的问题"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setPlainText(ImportPreviewText::problems(m_preview));
    auto* close = new QPushButton(QStringLiteral("关闭"), box);
    close->setObjectName(QStringLiteral("ImportProblemsClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, box, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(text, 1);
    layout->addLayout(buttons);
    box->show();
}

void ImportWindow::startImport()
{
    // Returns when the button is off or the summary page is already showing.
    if (!m_startButton->isEnabled() || m_pages->currentIndex() != 0)
        return;
    // The background scan is stopped and joined before the write begins.
    m_scan->stop();
    const ImportOptions chosen = options();
    // The mapping is remembered for this header before the run, whatever its outcome.
    ImportMapping::remember(*m_services.settings, m_header, chosen.mapping);
    const std::unique_ptr<TableSource> source = ImportSources::make(m_path, choice());
    // While this is set, reject() ignores Cancel and the start button stays off.
    m_importing = true;
    updateButtons();

    const QString label = QStringLiteral("正在导入……已写入 %1 行，已复制 %2 个附件文件");
    BusyBox busy(this,
                 {QStringLiteral("ImportProgress"), QStringLiteral("导入藏品"), label.arg(0).arg(0),
                  QStringLiteral("取消导入"), QStringLiteral("导入进度")});
    busy.show(0);
    QElapsedTimer sinceReport;
    bool first = true;
    // ImportRun calls this on this thread. Between updates at least ReportEveryMs apart it only
    // answers whether a stop was asked for.
    const auto report = [&](const ImportRun::Progress& progress) {
        if (!first && sinceReport.elapsed() < ReportEveryMs)
            return !busy.stopRequested();
        first = false;
        sinceReport.start();
        QProgressDialog* box = busy.box();
        box->setLabelText(label.arg(progress.rows).arg(progress.files));
        // The bar moves to a 0 to 1000 scale once the size is known: 3 MB read of 12 MB sets 250.
        if (progress.totalBytes > 0) {
            if (box->maximum() == 0)
                box->setRange(0, 1000);
            busy.setValue(int(progress.bytesRead * 1000 / progress.totalBytes));
        }
        // Keeps the box painted and its button alive; the write is on this thread.
        QCoreApplication::processEvents();
        return !busy.stopRequested();
    };
    // run() returns only after a commit, a rollback or a stop.
    const ImportRun::Summary summary =
        ImportRun::run(m_collection, *source, chosen, m_services.clock->now(), false, report);
    m_importing = false;
    showSummary(summary);
    Q_EMIT imported(summary);
}

void ImportWindow::showSummary(const ImportRun::Summary& summary)
{
    // A copy is kept for saveReport().
    m_summary = std::make_unique<ImportRun::Summary>(summary);
    QString headline;
    QString text = summary.text(m_path);
    switch (summary.status) {
    case ImportRun::Summary::Status::Done:
    // A dry run gets the same headline as a finished import.
    case ImportRun::Summary::Status::DryRun:
        headline = QStringLiteral("导入完成：添加 %1 件藏品，更新 %2 件，新建分类 %3 个，"
                                  "复制附件文件 %4 个。")
                       .arg(summary.added)
                       .arg(summary.updated)
                       .arg(summary.categories)
                       .arg(summary.files);
        break;
    case ImportRun::Summary::Status::Failed:
        headline = QStringLiteral("导入时出现错误，藏品数据没有任何改变：") + summary.error;
        // The headline goes above the report only when the report does not already hold its text,
        // so the reason is not repeated.
        if (!text.contains(summary.error))
            text = headline + QStringLiteral("\n\n") + text;
        break;
    case ImportRun::Summary::Status::Cancelled:
        headline = QStringLiteral("已取消导入，藏品数据没有任何改变。");
        if (!text.contains(headline))
            text = headline + QStringLiteral("\n\n") + text;
        break;
    }
    m_outcomeLabel->setText(headline);
    // Only a failure shows the headline in red.
    setProblemColour(m_outcomeLabel, summary.status == ImportRun::Summary::Status::Failed);
    m_summaryText = text;
    m_summaryEdit->setPlainText(text);
    m_pages->setCurrentIndex(1);
    m_closeButton->setDefault(true);
    m_closeButton->setFocus();
}

void ImportWindow::saveReport()
{
    // There is nothing to save before an import has run.
    if (!m_summary)
        return;
    dlg::FileDialogRequest request;
    request.title = QStringLiteral("保存导入报告");
    request.filter = QStringLiteral("文本文件 (*.txt)|*.txt");
    request.filterIndex = 1;
    request.defaultExt = QStringLiteral("txt");
    request.overwritePrompt = true;
    request.hideReadOnly = true;
    request.initialDir = QFileInfo(m_path).absolutePath();
    // The suggested name carries the current date as yyyyMMdd.
    request.initialFile = QStringLiteral("导入报告-") +
                          m_services.clock->now().toString(QStringLiteral("yyyyMMdd")) +
                          QStringLiteral(".txt");
    const dlg::FileDialogResult chosen = m_services.dialogs->saveFile(request);
    if (!chosen.confirmed || chosen.path.isEmpty())
        return;
    // The report may not overwrite the collection's database or the imported file; the check
    // compares the paths and, for files that exist, their canonical paths.
    if (sameFile(chosen.path, m_collection.path()) || sameFile(chosen.path, m_path)) {
        m_messages.show(QStringLiteral("不能用藏品数据库或导入的文件保存报告，请另选一个文件名！"),
                        dlg::Icon::Exclamation);
        return;
    }
    FileError error;
    // The report text is written as UTF-8, in one piece, through SafeFile.
    if (!SafeFile::writeWhole(chosen.path, m_summaryText.toUtf8(), &error)) {
        m_messages.show(QStringLiteral("保存导入报告时出现错误：") + error.description(),
                        dlg::Icon::Exclamation);
        return;
    }
    m_messages.show(QStringLiteral("导入报告已保存到：\n") + QDir::toNativeSeparators(chosen.path),
                    dlg::Icon::Information);
}

void ImportWindow::reject()
{
    // The write cannot be left halfway; its box has its own stop button.
    if (m_importing)
        return;
    m_scan->stop();
    QDialog::reject();
}

bool ImportWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the mapping lists are handled here; any other object goes on to the base class.
    auto* combo = qobject_cast<QComboBox*>(watched);
    const int column = combo ? int(m_targetCombos.indexOf(combo)) : -1;
    if (column < 0)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // Focus on a list scrolls the table to its row, so tabbing through the lists keeps the
        // focused one in view.
        m_mappingTable->scrollTo(m_mappingTable->model()->index(column, 2));
    } else if (event->type() == QEvent::Wheel && !combo->hasFocus()) {
        // Scrolling the table must not change a list it passes over.
        QCoreApplication::sendEvent(m_mappingTable->viewport(), event);
        // The event is consumed so that the unfocused list does not change as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
