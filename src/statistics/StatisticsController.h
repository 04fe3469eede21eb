#pragma once

#include "store/SearchCriteria.h"

#include <QObject>
#include <QPointer>

class QAction;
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

    QAction* action() const { return m_action; }
    // The window, nullptr before it was first opened.
    StatisticsWindow* window() const;

private:
    void updateAction();

    const Services& m_services;
    Collection& m_collection;
    const EditMode& m_mode;
    QWidget* m_window;
    QAction* m_action = nullptr;
    QPointer<StatisticsWindow> m_statistics;
    store::SearchCriteria m_criteria;
};
