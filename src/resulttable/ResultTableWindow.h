#pragma once

#include "common/ExportFormat.h"

#include "store/model/SearchCriteria.h"

#include <QHash>
#include <QPointer>
#include <QVector>
#include <QWidget>

class QAction;
class QTimer;
class QLabel;
class QPushButton;
class QTableView;
class Collection;
class ResultColumnsDialog;
class ResultTableModel;
struct Services;

// The current result as a table beside the main window: chosen columns,
// sorted through the store by a click on a header, rows read as they come
// into view. Choosing a row shows its item in the main window (itemChosen);
// the item on show there is selected here.
class ResultTableWindow : public QWidget {
    Q_OBJECT
public:
    // Rows passed over by held-down arrow or page keys are not each read into
    // the main window.
    static constexpr int FollowDelayMs = 150;

    ResultTableWindow(const Services& services, Collection& collection, QWidget* parent);
    ~ResultTableWindow() override;

    // The result of the main window: shown or not, its criteria and count.
    void setCurrentResult(bool shown, const store::SearchCriteria& criteria, int count);
    // The item on show in the main window; its row is selected when known.
    void setCurrentItem(qint64 id);

    ResultTableModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

    // The ids of the selected rows in table order; empty (after telling the
    // user) while some of them are still being read.
    QVector<qint64> selectedIds();
    void copySelection();
    void exportSelection(ExportFormat format);
    // The column dialog, not modal; applies what is confirmed.
    void chooseColumns();
    void setColumns(const QStringList& columns);
    ResultColumnsDialog* columnsDialog() const;

Q_SIGNALS:
    void itemChosen(qint64 id);
    void exportRequested(const QVector<qint64>& ids, ExportFormat format);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void readSettings();
    void saveSettings();
    void restoreHeader();
    void selectCurrent();
    void chooseRow(int row);
    void updateStatus();
    void updateButtons();
    QVector<int> selectedRows() const;

    void follow();

    const Services& m_services;
    Collection& m_collection;
    ResultTableModel* m_model;
    QTableView* m_table;
    QLabel* m_count;
    QPushButton* m_columns;
    QPushButton* m_copy;
    QPushButton* m_exportCsv;
    QPushButton* m_exportPdf;
    QPushButton* m_exportXlsx;
    QAction* m_copyAction;
    QAction* m_exportCsvAction;
    QAction* m_exportPdfAction;
    QAction* m_exportXlsxAction;
    QPointer<ResultColumnsDialog> m_columnsDialog;
    // The main window follows a row reached by keys once the keys rest.
    QTimer* m_follow;
    qint64 m_pendingId = 0;
    QHash<QString, int> m_widths; // by column, as the user left them
    QString m_error;

    bool m_shown = false;
    store::SearchCriteria m_criteria;
    int m_resultCount = -1;
    qint64 m_currentId = 0;
    bool m_stale = true;      // changed while hidden: read when shown
    bool m_restoring = false; // the header is being set up, not by the user
    bool m_syncing = false;   // selecting the main window's item: no itemChosen
};
