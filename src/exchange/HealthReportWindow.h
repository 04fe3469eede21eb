#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The report of a health check, kept open beside the main window while the
// user looks into what it lists.
class HealthReportWindow : public QDialog {
    Q_OBJECT
public:
    explicit HealthReportWindow(QWidget* parent);

    // rebuildable: the report found the search index damaged or absent.
    void showReport(const QString& summary, const QString& text, bool rebuildable);
    QString text() const;

Q_SIGNALS:
    void saveRequested();
    void rebuildIndexRequested();

private:
    QLabel* m_summary;
    QPlainTextEdit* m_text;
    QPushButton* m_rebuild;
    QPushButton* m_save;
    QPushButton* m_close;
};
