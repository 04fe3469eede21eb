#pragma once

#include "common/Messages.h"
#include "importing/ImportMapping.h"
#include "importing/ImportOptions.h"
#include "importing/ImportPreview.h"
#include "importing/ImportRun.h"
#include "importing/ImportSources.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class Collection;
class ImportScan;
class TableSource;
struct Services;

// Bringing one file into the collection: what the file holds, which column
// goes to which field, what would be added, updated or refused, then the
// write and its summary.
class ImportWindow : public QDialog {
    Q_OBJECT
public:
    ImportWindow(const Services& services, Collection& collection, QWidget* parent);
    ~ImportWindow() override;

    // Reads the file and shows what an import of it would do.
    void load(const QString& path);
    // 导入: writes the ready rows behind the progress box, then shows the summary.
    void startImport();
    void saveReport();
    void showProblems();
    // Closes without writing; not while the write runs.
    void reject() override;

    QString path() const { return m_path; }
    ImportMapping mapping() const;
    ImportOptions options() const;
    // The last whole-file check; checked(): it belongs to the choices on show.
    const ImportPreview& preview() const { return m_preview; }
    bool isChecked() const { return m_checked; }
    bool isImporting() const { return m_importing; }
    // Set once an import has run (done, failed or cancelled).
    const ImportRun::Summary* summary() const { return m_summary.get(); }

Q_SIGNALS:
    // The whole-file check ended for the choices on show.
    void checked();
    void imported(const ImportRun::Summary& summary);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPreviewPage();
    QWidget* buildSummaryPage();
    // The file choices changed: the file is read again.
    void reread();
    void fillFoundNames(const TableSource& source);
    void fillMapping(const QStringList& header, const QStringList& firstRow);
    // The mapping or the options changed: the first rows, then the whole file.
    void refresh();
    void showRows(const ImportPreview& preview);
    void showCounts(const QString& text, bool problem);
    void scanProgressed(qint64 rows);
    void scanFinished(const ImportPreview& preview);
    void scanFailed(const QString& error);
    void clearPreview();
    void updateButtons();
    ImportSources::Choice choice() const;
    void showSummary(const ImportRun::Summary& summary);

    const Services& m_services;
    Collection& m_collection;
    Messages m_messages;
    ImportScan* m_scan = nullptr;
    QString m_path;
    QStringList m_header;
    ImportPreview m_preview;
    bool m_checked = false;
    bool m_readable = false;
    bool m_importing = false;
    bool m_autoEncoding = true;  // the file was last read with the found encoding
    bool m_autoDelimiter = true; // and the found separator
    std::unique_ptr<ImportRun::Summary> m_summary;
    QString m_summaryText;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_fileLabel = nullptr;
    QLabel* m_encodingCaption = nullptr;
    QComboBox* m_encodingCombo = nullptr;
    QLabel* m_delimiterCaption = nullptr;
    QComboBox* m_delimiterCombo = nullptr;
    QLabel* m_sheetCaption = nullptr;
    QComboBox* m_sheetCombo = nullptr;
    QTableWidget* m_mappingTable = nullptr;
    QList<QComboBox*> m_targetCombos; // one per column of the file
    QCheckBox* m_createCategoriesCheck = nullptr;
    QComboBox* m_duplicatesCombo = nullptr;
    QTableWidget* m_previewTable = nullptr;
    QLabel* m_countsLabel = nullptr;
    QPushButton* m_problemsButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_outcomeLabel = nullptr;
    QPlainTextEdit* m_summaryEdit = nullptr;
    QPushButton* m_saveReportButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};
