/*
 * Puts the CSV, workbook and PDF exports and the data check on the browse window as shortcuts, as
 * a menu under the exchange button and as a context menu on the item frame and status line. Every
 * export goes one way: runExport checks that a collection is open and browsing, picks the items
 * (chooseItems or a given list), asks for the target file, asks any extra options, then runs the
 * writer behind a BusyGuard with a progress box and reports the outcome. startProgress and
 * endProgress share m_progress, which the progress callback reads on each call. checkHealth shows
 * its report in one HealthReportWindow kept for reuse, whose save and rebuild requests come back
 * to saveReport and rebuildSearchIndex; m_reportText holds the latest report for saving.
 */
#include "exchange/ExchangeController.h"

#include "common/AppInfo.h"
#include "common/BusyGuard.h"
#include "common/EditMode.h"
#include "common/ShownResult.h"
#include "exchange/CataloguePdf.h"
#include "exchange/CsvExport.h"
#include "exchange/HealthCheck.h"
#include "exchange/HealthReportWindow.h"
#include "exchange/XlsxExport.h"
#include "files/SafeFile.h"
#include "platform/Clock.h"
#include "platform/DialogService.h"
#include "platform/Services.h"
#include "store/collection/Collection.h"
#include "store/database/ItemStream.h"
#include "store/database/SearchIndex.h"
#include "store/search/RecordSet.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Absolute paths are compared first, which also covers a target not yet created; canonical paths,
// which also resolve links, are compared only when both exist, because canonicalFilePath is empty
// for a missing file and two missing files would otherwise match.
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    if (fa.absoluteFilePath() == fb.absoluteFilePath())
        return true;
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

} // namespace

ExchangeController::ExchangeController(const Services& services, Collection& collection,
                                       ShownResult& result, const EditMode& mode,
                                       const BrowseUi& page, QWidget* window, QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_result(result),
      m_mode(mode), m_page(page), m_window(window), m_messages(services.dialogs)
{
    // The actions belong to the window and are added to it below, so their shortcuts work even
    // while no menu is open.
    m_csv = new QAction(QStringLiteral("导出为CSV…"), window);
    m_csv->setObjectName(QStringLiteral("actionExportCsv"));
    m_csv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_xlsx = new QAction(QStringLiteral("导出为Excel工作簿…"), window);
    m_xlsx->setObjectName(QStringLiteral("actionExportXlsx"));
    m_pdf = new QAction(QStringLiteral("打印藏品目录(PDF)…"), window);
    m_pdf->setObjectName(QStringLiteral("actionExportPdf"));
    m_pdf->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_check = new QAction(QStringLiteral("检查藏品数据完整性…"), window);
    m_check->setObjectName(QStringLiteral("actionCheckHealth"));
    for (QAction* action : {m_csv, m_xlsx, m_pdf, m_check}) {
        action->setShortcutContext(Qt::WindowShortcut);
        action->setShortcutVisibleInContextMenu(true);
        window->addAction(action);
    }
    connect(m_csv, &QAction::triggered, this, &ExchangeController::exportCsv);
    connect(m_xlsx, &QAction::triggered, this, &ExchangeController::exportXlsx);
    connect(m_pdf, &QAction::triggered, this, &ExchangeController::exportPdf);
    connect(m_check, &QAction::triggered, this, &ExchangeController::checkHealth);

    m_menu = new QMenu(window);
    m_menu->setObjectName(QStringLiteral("ExchangeMenu"));
    m_menu->addAction(m_csv);
    m_menu->addAction(m_xlsx);
    m_menu->addAction(m_pdf);
    m_menu->addSeparator();
    m_menu->addAction(m_check);
    // Shortcuts stay live after the menu; each command checks the mode itself.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        for (QAction* action : {m_csv, m_xlsx, m_pdf, m_check})
            action->setEnabled(true);
    });

    // A visible way to the same menu, above its button.
    if (QAbstractButton* button = m_page.commands.exchangeButton) {
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            // The enabled state is set fresh each time, since the collection and mode can change
            // between clicks.
            updateActions();
            // Offsetting by the menu's height puts its bottom edge at the button's top-left
            // corner.
            m_menu->popup(button->mapToGlobal(QPoint(0, -m_menu->sizeHint().height())));
        });
    }

    // The item frame is optional, but the five status widgets are used without a null check, so
    // the page must supply all of them.
    QList<QWidget*> sources;
    if (m_page.item.frame)
        sources.append(m_page.item.frame);
    const StatusLineUi& status = m_page.status;
    sources << status.countCaption << status.countLabel << status.positionCaption
            << status.positionLabel << status.positionEndCaption;
    for (QWidget* source : sources) {
        source->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(source, &QWidget::customContextMenuRequested, this,
                [this, source](const QPoint& pos) { showMenu(source, pos); });
    }
}

ExchangeController::~ExchangeController() = default;

bool ExchangeController::available() const
{
    return m_collection.isOpen() && m_mode.isBrowsing();
}

void ExchangeController::updateActions()
{
    const bool on = available();
    for (QAction* action : {m_csv, m_xlsx, m_pdf, m_check})
        action->setEnabled(on);
}

void ExchangeController::showMenu(QWidget* source, const QPoint& pos)
{
    updateActions();
    m_menu->popup(source->mapToGlobal(pos));
}

// Returns false to abandon the export (a read error or Cancel); otherwise fills *out and says in
// *whole whether the whole collection is written. With no result shown, or a result holding every
// item, the whole collection is used.
bool ExchangeController::chooseItems(ExportSelection* out, bool* whole)
{
    *out = ExportSelection::wholeCollection();
    *whole = true;
    if (!m_result.isShown())
        return true;
    StoreError error;
    QVector<qint64> ids = m_result.ids(&error);
    qint64 count = 0;
    qint64 quantity = 0;
    // When reading the result's ids fails, totals is not called and the ids' error is the one
    // shown.
    if (error.isError() ||
        !ItemStream::totals(*m_collection.database(), &count, &quantity, &error)) {
        m_messages.show(QStringLiteral("查看藏品数据时出现错误：") + error.description(),
                        dlg::Icon::Exclamation);
        return false;
    }
    // A result of 300 ids out of 300 items counts as whole; only a result in other than ascending
    // id order is passed on as an explicit list, so its order survives.
    if (ids.size() >= count) {
        // The result is the whole collection; its order is kept unless it is
        // the id order that a straight read gives anyway.
        if (!std::is_sorted(ids.cbegin(), ids.cend()))
            *out = ExportSelection::of(std::move(ids));
        return true;
    }
    // With 12 of 300 items shown: Yes writes the 12 and clears *whole, No keeps the whole
    // collection, and Cancel returns false.
    const dlg::Button answer =
        m_messages.show(QStringLiteral("当前检索结果中有 %1 件藏品，全部藏品共有 %2 件。\n\n"
                                       "选择“是”只输出当前检索结果，选择“否”输出全部藏品。")
                            .arg(ids.size())
                            .arg(count),
                        dlg::Icon::Question, dlg::Buttons::YesNoCancel, dlg::Button::Yes);
    if (answer == dlg::Button::Yes) {
        *out = ExportSelection::of(std::move(ids));
        *whole = false;
        return true;
    }
    return answer == dlg::Button::No;
}

// Returns an empty string when the user cancels or picks the database file itself, and runExport
// stops on an empty target. The suggested name is the base name, the date as eight digits
// (yyyyMMdd) and the extension.
QString ExchangeController::askTarget(const QString& title, const QString& filter,
                                      const QString& ext, const QString& baseName)
{
    dlg::FileDialogRequest request;
    request.title = title;
    request.filter = filter;
    request.filterIndex = 1;
    request.defaultExt = ext;
    request.overwritePrompt = true;
    request.hideReadOnly = true;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when no usable documents folder exists.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    request.initialDir = folder;
    request.initialFile = baseName + m_services.clock->now().toString(QStringLiteral("yyyyMMdd")) +
                          QLatin1Char('.') + ext;
    const dlg::FileDialogResult chosen = m_services.dialogs->saveFile(request);
    if (!chosen.confirmed || chosen.path.isEmpty())
        return {};
    if (sameFile(chosen.path, m_collection.path())) {
        m_messages.show(QStringLiteral("不能把藏品数据库文件本身作为导出文件，请另选一个文件名！"),
                        dlg::Icon::Exclamation);
        return {};
    }
    return chosen.path;
}

// Range 0..0 shows a busy bar until a total is known. The box appears only after 500 ms, so short
// runs show nothing, and auto close and reset are off so it stays until endProgress.
ExportProgress ExchangeController::startProgress(const QString& label)
{
    // Without a parent: the window is disabled while the run lasts, and a
    // child box would be disabled with it.
    m_progress = std::make_unique<QProgressDialog>(label, QStringLiteral("取消"), 0, 0);
    m_progress->setObjectName(QStringLiteral("ExportProgress"));
    m_progress->setWindowTitle(AppInfo::title());
    m_progress->setWindowModality(Qt::ApplicationModal);
    m_progress->setMinimumDuration(500);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setValue(0);
    // The callback captures this, so it must not be called after the controller is gone; it
    // answers true to go on and false once Cancel is pressed.
    return [this](qint64 done, qint64 total) {
        if (!m_progress)
            return true;
        if (total > 0) {
            m_progress->setMaximum(1000);
            // Progress is scaled to thousandths: 3 done of 8 gives 3000 / 8 = 375; the clamp keeps
            // done beyond total at 1000. A total of 0 or less leaves the bar as it is.
            m_progress->setValue(int(qMin<qint64>(1000, done * 1000 / total)));
        }
        // Keeps the box painted and its cancel button alive.
        QCoreApplication::processEvents();
        // m_progress is tested again after the events have run, so a box already reset there reads
        // as not cancelled.
        return !(m_progress && m_progress->wasCanceled());
    };
}

// After this the callback from startProgress finds no box and always answers true.
void ExchangeController::endProgress()
{
    m_progress.reset();
}

// The texts of one kind of export: its file dialog, its progress box and
// its two closing messages (%1 the items written, %2 the file).
struct ExchangeController::ExportJob {
    QString title;
    QString filter;
    QString ext;
    QString baseName;
    QString busyText;
    QString failedText;
    // Filled with arg twice: first the number of items written, then the file path.
    QString doneText;
};

// A given selection skips the question in chooseItems and always counts as part of the collection.
// askOptions runs only after a target is chosen, so cancelling the file dialog asks nothing more.
void ExchangeController::runExport(const ExportJob& job, const ExportWriter& write,
                                   const ExportSelection* given,
                                   const std::function<void()>& askOptions)
{
    if (!available())
        return;
    ExportSelection selection;
    bool whole = true;
    if (given) {
        selection = *given;
        whole = false;
    } else if (!chooseItems(&selection, &whole)) {
        return;
    }
    const QString target = askTarget(job.title, job.filter, job.ext, job.baseName);
    if (target.isEmpty())
        return;
    if (askOptions)
        askOptions();
    BusyGuard busy(m_window);
    const ExportProgress progress = startProgress(job.busyText);
    const ExportOutcome outcome = write(selection, whole, target, progress);
    endProgress();
    // The window is enabled again before the closing message so the message is not shown over a
    // disabled window; an outcome that is neither failed nor done shows no message.
    busy.release();
    if (outcome.failed()) {
        m_messages.show(job.failedText + outcome.error, dlg::Icon::Exclamation);
    } else if (outcome.done()) {
        m_messages.show(job.doneText.arg(outcome.items).arg(QDir::toNativeSeparators(target)),
                        dlg::Icon::Information);
    }
}

void ExchangeController::exportCsv()
{
    writeCsv(nullptr);
}

void ExchangeController::exportXlsx()
{
    writeXlsx(nullptr);
}

void ExchangeController::exportPdf()
{
    writePdf(nullptr);
}

// Used for lists picked elsewhere; an empty list does nothing, and the writers get it as a given
// selection, never as the whole collection.
void ExchangeController::exportItems(const QVector<qint64>& ids, ExportFormat format)
{
    if (ids.isEmpty())
        return;
    const ExportSelection selection = ExportSelection::of(ids);
    switch (format) {
    case ExportFormat::Csv:
        writeCsv(&selection);
        break;
    case ExportFormat::Pdf:
        writePdf(&selection);
        break;
    case ExportFormat::Xlsx:
        writeXlsx(&selection);
        break;
    }
}

void ExchangeController::writeCsv(const ExportSelection* given)
{
    const ExportJob job{QStringLiteral("导出为CSV文件"),
                        QStringLiteral("CSV文件 (*.csv)|*.csv"),
                        QStringLiteral("csv"),
                        QStringLiteral("藏品清单-"),
                        QStringLiteral("正在导出CSV文件……"),
                        QStringLiteral("导出CSV文件时出现错误："),
                        QStringLiteral("已将 %1 件藏品导出到CSV文件：\n%2")};
    runExport(
        job,
        [this](const ExportSelection& selection, bool, const QString& target,
               const ExportProgress& progress) {
            return CsvExport::write(*m_collection.database(), selection, target, progress);
        },
        given);
}

void ExchangeController::writeXlsx(const ExportSelection* given)
{
    const ExportJob job{QStringLiteral("导出为Excel工作簿"),
                        QStringLiteral("Excel工作簿 (*.xlsx)|*.xlsx"),
                        QStringLiteral("xlsx"),
                        QStringLiteral("藏品清单-"),
                        QStringLiteral("正在导出Excel工作簿……"),
                        QStringLiteral("导出Excel工作簿时出现错误："),
                        QStringLiteral("已将 %1 件藏品导出到Excel工作簿：\n%2")};
    // Lives on this stack frame and is captured by reference by both lambdas; runExport calls
    // askOptions before the writer, so withPictures is set before XlsxExport reads it, and No is
    // the default answer.
    XlsxExport::Options options;
    runExport(
        job,
        [this, &options](const ExportSelection& selection, bool, const QString& target,
                         const ExportProgress& progress) {
            return XlsxExport::write(*m_collection.database(), selection, target, progress,
                                     options);
        },
        given,
        [this, &options] {
            options.withPictures =
                m_messages.show(QStringLiteral("是否在每行中插入第一张图片的缩略图？"),
                                dlg::Icon::Question, dlg::Buttons::YesNo,
                                dlg::Button::No) == dlg::Button::Yes;
        });
}

void ExchangeController::writePdf(const ExportSelection* given)
{
    const ExportJob job{QStringLiteral("打印藏品目录(PDF)"),
                        QStringLiteral("PDF文件 (*.pdf)|*.pdf"),
                        QStringLiteral("pdf"),
                        QStringLiteral("藏品目录-"),
                        QStringLiteral("正在生成藏品目录……"),
                        QStringLiteral("打印藏品目录时出现错误："),
                        QStringLiteral("藏品目录（%1 件藏品）已保存为PDF文件：\n%2")};
    runExport(
        job,
        [this](const ExportSelection& selection, bool whole, const QString& target,
               const ExportProgress& progress) {
            // Only the PDF writer uses the whole flag, passed on so the catalogue can say whether
            // it covers the whole collection.
            CataloguePdf::Info info;
            info.dataPath = m_collection.path();
            info.when = m_services.clock->now();
            info.wholeCollection = whole;
            return CataloguePdf::write(*m_collection.database(), selection, info, target, progress);
        },
        given);
}

void ExchangeController::checkHealth()
{
    if (!available())
        return;
    BusyGuard busy(m_window);
    const ExportProgress progress = startProgress(QStringLiteral("正在检查藏品数据……"));
    const HealthReport report = HealthCheck::run(*m_collection.database(), m_collection.path(),
                                                 m_services.clock->now(), progress);
    endProgress();
    busy.release();
    // The window is made once and then reused, so its signals are connected only once and a
    // repeated check does not trigger saves or rebuilds twice.
    if (!m_report) {
        m_report = new HealthReportWindow(m_window);
        connect(m_report, &HealthReportWindow::saveRequested, this,
                &ExchangeController::saveReport);
        connect(m_report, &HealthReportWindow::rebuildIndexRequested, this,
                &ExchangeController::rebuildSearchIndex);
    }
    // Kept so saveReport writes the text of the latest check, even after the window has been shown
    // again.
    m_reportText = report.text();
    const QString summary = report.healthy()
                                ? QStringLiteral("检查完毕，没有发现问题。")
                                : QStringLiteral("检查完毕，发现 %1 个问题，详见下面的报告。")
                                      .arg(report.problemCount());
    // The report decides whether the window offers a search index rebuild.
    m_report->showReport(summary, m_reportText, report.searchIndexRebuildable());
}

void ExchangeController::rebuildSearchIndex()
{
    // The report window stays open while the user goes on working.
    if (m_collection.isOpen() && !m_mode.isBrowsing()) {
        m_messages.show(
            QStringLiteral("请先保存或取消正在编辑的内容，回到藏品浏览后再重建搜索索引。"),
            dlg::Icon::Exclamation);
        return;
    }
    if (!available())
        return;
    const dlg::Button answer = m_messages.show(
        QStringLiteral("重建搜索索引要把全部藏品重新读一遍，藏品很多时需要较长时间。"
                       "重建不会修改任何藏品。\n\n现在重建搜索索引吗？"),
        dlg::Icon::Question, dlg::Buttons::YesNo, dlg::Button::No);
    if (answer != dlg::Button::Yes)
        return;
    BusyGuard busy(m_window);
    const ExportProgress progress = startProgress(QStringLiteral("正在重建搜索索引……"));
    // One transaction: a stop takes it all back and the old index stays.
    StoreError error;
    const bool ok = m_collection.rebuildIndex(progress, &error);
    endProgress();
    busy.release();
    // An interrupted rebuild means the user pressed Cancel in the progress box, which gets its own
    // calmer message.
    if (!ok && error.kind() == StoreError::Kind::Interrupted) {
        m_messages.show(QStringLiteral("已取消重建搜索索引，原来的搜索索引保持不变。"),
                        dlg::Icon::Information);
        return;
    }
    if (!ok) {
        m_messages.show(QStringLiteral("重建搜索索引时出现错误：") + error.description(),
                        dlg::Icon::Exclamation);
        return;
    }
    m_messages.show(QStringLiteral("搜索索引重建完成。"), dlg::Icon::Information);
    // A new check refreshes the open report so it shows the rebuilt index.
    checkHealth();
}

// Writes m_reportText as UTF-8 through SafeFile::writeWhole; unlike askTarget it sets no starting
// folder and leaves that to the dialog service.
void ExchangeController::saveReport()
{
    dlg::FileDialogRequest request;
    request.title = QStringLiteral("保存检查报告");
    request.filter = QStringLiteral("文本文件 (*.txt)|*.txt");
    request.filterIndex = 1;
    request.defaultExt = QStringLiteral("txt");
    request.overwritePrompt = true;
    request.hideReadOnly = true;
    request.initialFile = QStringLiteral("藏品数据检查报告-") +
                          m_services.clock->now().toString(QStringLiteral("yyyyMMdd")) +
                          QStringLiteral(".txt");
    const dlg::FileDialogResult chosen = m_services.dialogs->saveFile(request);
    if (!chosen.confirmed || chosen.path.isEmpty())
        return;
    if (sameFile(chosen.path, m_collection.path())) {
        m_messages.show(QStringLiteral("不能把藏品数据库文件本身作为报告文件，请另选一个文件名！"),
                        dlg::Icon::Exclamation);
        return;
    }
    FileError error;
    if (!SafeFile::writeWhole(chosen.path, m_reportText.toUtf8(), &error)) {
        m_messages.show(QStringLiteral("保存检查报告时出现错误：") + error.description(),
                        dlg::Icon::Exclamation);
        return;
    }
    m_messages.show(QStringLiteral("检查报告已保存到：\n") + QDir::toNativeSeparators(chosen.path),
                    dlg::Icon::Information);
}
