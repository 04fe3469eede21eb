/*
 * Runs the result table command through a WindowCommand, which builds the window with makeWindow
 * when it is needed and returns the opened one. The controller keeps the last result and the
 * current item. A window made later starts with them, and a window already open receives them at
 * once.
 */
#include "resulttable/ResultTableController.h"

#include "common/WindowCommand.h"
#include "resulttable/ResultTableWindow.h"
#include "store/collection/Collection.h"

#include <QKeySequence>
#include <QWidget>

ResultTableController::ResultTableController(const Services& services, Collection& collection,
                                             const EditMode& mode, QWidget* window, QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_window(window)
{
    // WindowCommand calls the lambda whenever it needs a window.
    m_command = new WindowCommand(
        QStringLiteral("藏品列表…"), QStringLiteral("actionResultTable"),
        QKeySequence(Qt::CTRL | Qt::Key_L), collection, mode, window,
        [this] { return makeWindow(); }, this);
}

bool ResultTableController::available() const
{
    return m_command->available();
}

QAction* ResultTableController::action() const
{
    return m_command->action();
}

ResultTableWindow* ResultTableController::window() const
{
    // The static_cast relies on opened() returning the window makeWindow built.
    return static_cast<ResultTableWindow*>(m_command->opened());
}

void ResultTableController::open()
{
    m_command->open();
}

QWidget* ResultTableController::makeWindow()
{
    auto* table = new ResultTableWindow(m_services, m_collection, m_window);
    // Replays the stored state, so a window opened after a search shows that search and its item.
    table->setCurrentResult(m_shown, m_criteria, m_count);
    table->setCurrentItem(m_currentId);
    // The window's signals are passed on, so callers connect to the controller and not to a window
    // that may not exist yet.
    connect(table, &ResultTableWindow::itemChosen, this, &ResultTableController::itemChosen);
    connect(table, &ResultTableWindow::exportRequested, this,
            &ResultTableController::exportRequested);
    return table;
}

void ResultTableController::setCurrentResult(bool shown, const store::SearchCriteria& criteria,
                                             int count)
{
    m_shown = shown;
    m_criteria = criteria;
    m_count = count;
    // Before a window exists, only the stored copy changes.
    if (ResultTableWindow* w = window())
        w->setCurrentResult(shown, criteria, count);
}

void ResultTableController::setCurrentItem(qint64 id)
{
    m_currentId = id;
    if (ResultTableWindow* w = window())
        w->setCurrentItem(id);
}
