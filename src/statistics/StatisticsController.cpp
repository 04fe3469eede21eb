#include "statistics/StatisticsController.h"

#include "common/EditMode.h"
#include "statistics/StatisticsWindow.h"
#include "store/Collection.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

StatisticsController::StatisticsController(const Services& services, Collection& collection,
                                           const EditMode& mode, QWidget* window, QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_mode(mode),
      m_window(window)
{
    m_action = new QAction(QStringLiteral("藏品统计…"), window);
    m_action->setObjectName(QStringLiteral("actionStatistics"));
    m_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    m_action->setShortcutContext(Qt::WindowShortcut);
    m_action->setShortcutVisibleInContextMenu(true);
    window->addAction(m_action);
    connect(m_action, &QAction::triggered, this, &StatisticsController::open);
    connect(&m_mode, &EditMode::changed, this, &StatisticsController::updateAction);
    connect(&m_collection, &Collection::opened, this, &StatisticsController::updateAction);
    connect(&m_collection, &Collection::closed, this, &StatisticsController::updateAction);
    updateAction();
}

bool StatisticsController::available() const
{
    return m_collection.isOpen() && (m_mode.isBrowsing() || m_mode.kind() == EditMode::Settings);
}

void StatisticsController::updateAction()
{
    m_action->setEnabled(available());
}

StatisticsWindow* StatisticsController::window() const
{
    return m_statistics;
}

void StatisticsController::open()
{
    if (!available())
        return;
    if (!m_statistics) {
        m_statistics = new StatisticsWindow(m_services, m_collection, m_window);
        m_statistics->setCurrentCriteria(m_criteria);
    }
    m_statistics->show();
    m_statistics->raise();
    m_statistics->activateWindow();
}

void StatisticsController::setCurrentCriteria(const store::SearchCriteria& criteria)
{
    m_criteria = criteria;
    if (m_statistics)
        m_statistics->setCurrentCriteria(criteria);
}
