/*
 * Builds the statistics command on a WindowCommand, which supplies the action, the Ctrl+T
 * shortcut, availability and the one window. This class only supplies the factory and keeps the
 * latest criteria. The criteria are stored even while no window exists, so a window built later
 * starts with them, and an open window gets each new set at once.
 */
#include "statistics/StatisticsController.h"

#include "common/WindowCommand.h"
#include "statistics/StatisticsWindow.h"
#include "store/collection/Collection.h"

#include <QKeySequence>
#include <QWidget>

StatisticsController::StatisticsController(const Services& services, Collection& collection,
                                           const EditMode& mode, QWidget* window, QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_window(window)
{
    m_command = new WindowCommand(
        QStringLiteral("藏品统计…"), QStringLiteral("actionStatistics"),
        QKeySequence(Qt::CTRL | Qt::Key_T), collection, mode, window,
        [this] { return makeWindow(); }, this);
}

bool StatisticsController::available() const
{
    return m_command->available();
}

QAction* StatisticsController::action() const
{
    return m_command->action();
}

StatisticsWindow* StatisticsController::window() const
{
    // The cast holds because makeWindow, the only factory given to the command, builds a
    // StatisticsWindow.
    return static_cast<StatisticsWindow*>(m_command->opened());
}

void StatisticsController::open()
{
    m_command->open();
}

QWidget* StatisticsController::makeWindow()
{
    auto* statistics = new StatisticsWindow(m_services, m_collection, m_window);
    // Hands over the criteria that arrived before the window existed.
    statistics->setCurrentCriteria(m_criteria);
    return statistics;
}

void StatisticsController::setCurrentCriteria(const store::SearchCriteria& criteria)
{
    m_criteria = criteria;
    if (StatisticsWindow* w = window())
        w->setCurrentCriteria(criteria);
}
