/*
 * Builds a non-modal dialog that lists the items whose estimated value could not be counted, one
 * tab-separated line each of id, name and value, in a read-only box; showValues replaces that text
 * and brings the dialog forward, and text returns what is shown.
 */
#include "statistics/UnreadableValuesDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

UnreadableValuesDialog::UnreadableValuesDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StatsUncountedList"));
    setWindowTitle(QStringLiteral("无法计算的估计价值"));
    setModal(false);
    resize(520, 360);

    auto* caption = new QLabel(QStringLiteral("以下藏品的估计价值不是数字，未计入合计"
                                              "（数据库ID、藏品名称、估计价值）："),
                               this);
    caption->setWordWrap(true);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("StatsUncountedText"));
    m_text->setReadOnly(true);
    // Without wrapping, a long name or value cannot spill onto a second line, so each line of text
    // stays one item.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setAccessibleName(QStringLiteral("无法计算的估计价值"));
    caption->setBuddy(m_text);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(m_text, 1);
    layout->addWidget(buttons);
    // The Close button emits rejected; close only hides the dialog, so a later showValues reuses
    // the same window.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
}

void UnreadableValuesDialog::showValues(const QList<store::ItemStatistics::UnreadableValue>& values)
{
    QStringList lines;
    for (const store::ItemStatistics::UnreadableValue& v : values)
        lines << QStringLiteral("%1\t%2\t%3").arg(v.id).arg(v.name, v.value);
    m_text->setPlainText(lines.join(QLatin1Char('\n')));
    // An empty list shows an empty box; raise and activateWindow bring an already open dialog to
    // the front.
    show();
    raise();
    activateWindow();
}

QString UnreadableValuesDialog::text() const
{
    return m_text->toPlainText();
}
