#include "resulttable/ResultTableController.h"

#include "common/EditMode.h"
#include "resulttable/ResultTableWindow.h"
#include "store/Collection.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

ResultTableController::ResultTableController(const Services& services, Collection& collection,
                                             const EditMode& mode, QWidget* window, QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_mode(mode),
      m_window(window)
{
    m_action = new QAction(QStringLiteral("藏品列表…"), window);
    m_action->setObjectName(QStringLiteral("actionResultTable"));
    m_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_action->setShortcutContext(Qt::WindowShortcut);
    m_action->setShortcutVisibleInContextMenu(true);
    window->addAction(m_action);
    connect(m_action, &QAction::triggered, this, &ResultTableController::open);
    connect(&m_mode, &EditMode::changed, this, &ResultTableController::updateAction);
    connect(&m_collection, &Collection::opened, this, &ResultTableController::updateAction);
    connect(&m_collection, &Collection::closed, this, &ResultTableController::updateAction);
    updateAction();
}

bool ResultTableController::available() const
{
    return m_collection.isOpen() && (m_mode.isBrowsing() || m_mode.kind() == EditMode::Settings);
}

void ResultTableController::updateAction()
{
    m_action->setEnabled(available());
}

ResultTableWindow* ResultTableController::window() const
{
    return m_table;
}

void ResultTableController::open()
{
    if (!available())
        return;
    if (!m_table) {
        m_table = new ResultTableWindow(m_services, m_collection, m_window);
        m_table->setCurrentResult(m_shown, m_criteria, m_count);
        m_table->setCurrentItem(m_currentId);
        connect(m_table, &ResultTableWindow::itemChosen, this, &ResultTableController::itemChosen);
        connect(m_table, &ResultTableWindow::exportRequested, this,
                &ResultTableController::exportRequested);
    }
    m_table->show();
    m_table->raise();
    m_table->activateWindow();
}

void ResultTableController::setCurrentResult(bool shown, const store::SearchCriteria& criteria,
                                             int count)
{
    m_shown = shown;
    m_criteria = criteria;
    m_count = count;
    if (m_table)
        m_table->setCurrentResult(shown, criteria, count);
}

void ResultTableController::setCurrentItem(qint64 id)
{
    m_currentId = id;
    if (m_table)
        m_table->setCurrentItem(id);
}
