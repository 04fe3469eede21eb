#pragma once

#include "common/ExportFormat.h"

#include "common/BrowseUi.h"
#include "common/Messages.h"
#include "exchange/ExportSelection.h"
#include "exchange/ExportTypes.h"
#include "exchange/HealthReport.h"
#include "exchange/HealthReportWindow.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QProgressDialog;
class QWidget;
class Collection;
class EditMode;
class ShownResult;
struct Services;

// Taking the collection out and checking it: CSV export, the Excel
// workbook, the PDF catalogue and the health check, offered in a context menu of the item panel and
// of the status line and by the shortcuts Ctrl+E and Ctrl+P.
class ExchangeController : public QObject {
    Q_OBJECT
public:
    ExchangeController(const Services& services, Collection& collection, ShownResult& result,
                       const EditMode& mode, const BrowseUi& page, QWidget* window,
                       QObject* parent);
    ~ExchangeController() override;

    void exportCsv();
    void exportXlsx();
    void exportPdf();
    // The same exports for exactly these items in this order (rows chosen in
    // a view beside the main window); nothing is asked but the file.
    void exportItems(const QVector<qint64>& ids, ExportFormat format);
    void checkHealth();
    // Makes the search index anew, after asking; then checks again.
    void rebuildSearchIndex();

    // The commands apply while an item is browsed or no result is shown,
    // never while editing or on the settings page.
    bool available() const;

    QAction* csvAction() const { return m_csv; }
    QAction* xlsxAction() const { return m_xlsx; }
    QAction* pdfAction() const { return m_pdf; }
    QAction* checkAction() const { return m_check; }
    QMenu* menu() const { return m_menu; }
    HealthReportWindow* reportWindow() const { return m_report; }
    // The progress box of the run in progress (nullptr between runs).
    QProgressDialog* progressDialog() const { return m_progress.get(); }

private:
    struct ExportJob;
    using ExportWriter = std::function<ExportOutcome(const ExportSelection&, bool whole,
                                                     const QString& target, const ExportProgress&)>;
    // Asks for the items (unless given), the file and then what askOptions
    // asks, writes them behind the progress box and reports how it went.
    void runExport(const ExportJob& job, const ExportWriter& write,
                   const ExportSelection* given = nullptr,
                   const std::function<void()>& askOptions = {});
    void writeCsv(const ExportSelection* given);
    void writeXlsx(const ExportSelection* given);
    void writePdf(const ExportSelection* given);
    void showMenu(QWidget* source, const QPoint& pos);
    void updateActions();
    // The current result or the whole collection; false when the user cancelled.
    bool chooseItems(ExportSelection* out, bool* whole);
    QString askTarget(const QString& title, const QString& filter, const QString& ext,
                      const QString& baseName);
    ExportProgress startProgress(const QString& label);
    void endProgress();
    void saveReport();

    const Services& m_services;
    Collection& m_collection;
    ShownResult& m_result;
    const EditMode& m_mode;
    BrowseUi m_page;
    QWidget* m_window;
    Messages m_messages;
    QAction* m_csv = nullptr;
    QAction* m_xlsx = nullptr;
    QAction* m_pdf = nullptr;
    QAction* m_check = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<HealthReportWindow> m_report;
    std::unique_ptr<QProgressDialog> m_progress;
    QString m_reportText;
};
