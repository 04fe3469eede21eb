#pragma once

#include "store/model/SearchCriteria.h"

#include <QObject>

class QAction;
class WindowCommand;
class QWidget;
class Collection;
class EditMode;
class StatisticsWindow;
struct Services;

// The command "藏品统计…" (Ctrl+T): opens the one statistics window, or
// brings it to the front.
class StatisticsController : public QObject {
    Q_OBJECT
public:
    StatisticsController(const Services& services, Collection& collection, const EditMode& mode,
                         QWidget* window, QObject* parent);

    void open();
    // Like the other commands of its menu: with a collection open, never
    // while an item is added or modified.
    bool available() const;
    // The criteria of the result on show, for the scope "当前检索结果".
    void setCurrentCriteria(const store::SearchCriteria& criteria);

    QAction* action() const;
    // The window, nullptr before it was first opened.
    StatisticsWindow* window() const;

private:
    QWidget* makeWindow();

    const Services& m_services;
    Collection& m_collection;
    QWidget* m_window;
    WindowCommand* m_command = nullptr;
    store::SearchCriteria m_criteria;
};
