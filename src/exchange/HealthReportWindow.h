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

    void showReport(const QString& summary, const QString& text);
    QString text() const;

Q_SIGNALS:
    void saveRequested();

private:
    QLabel* m_summary;
    QPlainTextEdit* m_text;
    QPushButton* m_save;
    QPushButton* m_close;
};
