/*
 * Sets up a modeless report dialog with a bold summary line, a read-only text view and three
 * buttons. The rebuild and save buttons only emit signals and leave the work to whoever listens,
 * while the close button only closes the dialog.
 */
#include "exchange/HealthReportWindow.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

HealthReportWindow::HealthReportWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HealthReport"));
    setWindowTitle(QStringLiteral("藏品数据完整性检查"));
    setModal(false);
    resize(640, 480);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("ReportSummary"));
    m_summary->setWordWrap(true);
    QFont bold = m_summary->font();
    bold.setBold(true);
    m_summary->setFont(bold);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("ReportText"));
    m_text->setReadOnly(true);
    // Lines are not wrapped, so each report line stays one line in the view.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setAccessibleName(QStringLiteral("检查报告"));

    m_rebuild = new QPushButton(QStringLiteral("重建搜索索引"), this);
    m_rebuild->setObjectName(QStringLiteral("RebuildIndex"));
    m_rebuild->setAccessibleName(m_rebuild->text());
    // Rebuilding stays disabled until showReport says the report allows it.
    m_rebuild->setEnabled(false);
    m_save = new QPushButton(QStringLiteral("保存报告…"), this);
    m_save->setObjectName(QStringLiteral("SaveReport"));
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("CloseReport"));
    // Close is the default button, so Enter closes the report.
    m_close->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_rebuild);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);

    connect(m_rebuild, &QPushButton::clicked, this, &HealthReportWindow::rebuildIndexRequested);
    connect(m_save, &QPushButton::clicked, this, &HealthReportWindow::saveRequested);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
}

void HealthReportWindow::showReport(const QString& summary, const QString& text, bool rebuildable)
{
    m_rebuild->setEnabled(rebuildable);
    m_summary->setText(summary);
    m_text->setPlainText(text);
    // Raising and activating the dialog bring one that is already open to the front with the new
    // report.
    show();
    raise();
    activateWindow();
}

QString HealthReportWindow::text() const
{
    // Returns the text as shown, which is what showReport last set.
    return m_text->toPlainText();
}
