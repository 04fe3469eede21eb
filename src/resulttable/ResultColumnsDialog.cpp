/*
 * Builds the column chooser: a checkable list of every available column, with up and down buttons
 * that move the current row. The list itself holds both the choice and its order. columns() reads
 * the checked rows from top to bottom. updateButtons runs on every row change and every check
 * change. It enables OK only while at least one column is checked.
 */
#include "resulttable/ResultColumnsDialog.h"

#include "resulttable/ResultColumns.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each item keeps its column name under this role, because the visible text is the caption.
constexpr int ColumnRole = Qt::UserRole;

} // namespace

ResultColumnsDialog::ResultColumnsDialog(const QStringList& shown, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ResultColumnsDialog"));
    setWindowTitle(QStringLiteral("选择列"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("columnList"));
    m_list->setAccessibleName(QStringLiteral("显示的列"));
    // The shown columns first, in their order; the others after them.
    QStringList order = shown;
    for (const QString& column : ResultColumns::available()) {
        if (!order.contains(column))
            order.append(column);
    }
    for (const QString& column : std::as_const(order)) {
        auto* item = new QListWidgetItem(ResultColumns::caption(column), m_list);
        item->setData(ColumnRole, column);
        // Without ItemIsEditable, a caption can only be checked and moved, never renamed.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(shown.contains(column) ? Qt::Checked : Qt::Unchecked);
    }
    // Set before the signals are connected, so it does not call updateButtons.
    m_list->setCurrentRow(0);

    auto* label = new QLabel(QStringLiteral("显示的列(&L)："), this);
    // The &L mnemonic in the label moves focus to the list.
    label->setBuddy(m_list);

    m_up = new QPushButton(QStringLiteral("上移(&U)"), this);
    m_up->setObjectName(QStringLiteral("columnUpButton"));
    m_up->setAccessibleName(QStringLiteral("上移"));
    m_down = new QPushButton(QStringLiteral("下移(&D)"), this);
    m_down->setObjectName(QStringLiteral("columnDownButton"));
    m_down->setAccessibleName(QStringLiteral("下移"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("columnButtons"));
    // Kept so that updateButtons can disable OK.
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("columnOkButton"));
    m_ok->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));

    auto* side = new QVBoxLayout;
    side->addWidget(m_up);
    side->addWidget(m_down);
    side->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_list, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(middle, 1);
    layout->addWidget(buttons);
    resize(320, 420);

    connect(m_up, &QPushButton::clicked, this, &ResultColumnsDialog::moveUp);
    connect(m_down, &QPushButton::clicked, this, &ResultColumnsDialog::moveDown);
    // The current row decides which move buttons apply.
    connect(m_list, &QListWidget::currentRowChanged, this, &ResultColumnsDialog::updateButtons);
    // A table needs at least one column.
    connect(m_list, &QListWidget::itemChanged, this, &ResultColumnsDialog::updateButtons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Sets the first enabled state, since no signal has fired yet.
    updateButtons();
}

QStringList ResultColumnsDialog::columns() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        if (item->checkState() == Qt::Checked)
            out.append(item->data(ColumnRole).toString());
    }
    return out;
}

void ResultColumnsDialog::moveUp()
{
    move(-1);
}

void ResultColumnsDialog::moveDown()
{
    move(1);
}

void ResultColumnsDialog::move(int by)
{
    // row is -1 when there is no current item; a move past either end is refused.
    const int row = m_list->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    // takeItem removes the item without deleting it, so reinserting it keeps its check state and
    // column name.
    QListWidgetItem* item = m_list->takeItem(row);
    m_list->insertItem(to, item);
    // Following the moved item lets repeated clicks keep moving the same column.
    m_list->setCurrentRow(to);
}

void ResultColumnsDialog::updateButtons()
{
    const int row = m_list->currentRow();
    // Up is disabled on the first row and down on the last; both are disabled when no row is
    // current.
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row < m_list->count() - 1);
    // Rebuilds columns() on every check change.
    m_ok->setEnabled(!columns().isEmpty());
}
