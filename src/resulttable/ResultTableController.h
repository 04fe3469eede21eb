#pragma once

#include "common/ExportFormat.h"

#include "store/model/SearchCriteria.h"

#include <QObject>
#include <QVector>

class QAction;
class WindowCommand;
class QWidget;
class Collection;
class EditMode;
class ResultTableWindow;
struct Services;

// The command "藏品列表…" (Ctrl+L): opens the one result table window, or
// brings it to the front, and hands it the main window's result and item.
class ResultTableController : public QObject {
    Q_OBJECT
public:
    ResultTableController(const Services& services, Collection& collection, const EditMode& mode,
                          QWidget* window, QObject* parent);

    void open();
    // With a collection open, never while an item is added or modified.
    bool available() const;
    void setCurrentResult(bool shown, const store::SearchCriteria& criteria, int count);
    void setCurrentItem(qint64 id);

    QAction* action() const;
    // The window, nullptr before it was first opened.
    ResultTableWindow* window() const;

Q_SIGNALS:
    // A row was chosen: its item is to be shown in the main window.
    void itemChosen(qint64 id);
    void exportRequested(const QVector<qint64>& ids, ExportFormat format);

private:
    QWidget* makeWindow();

    const Services& m_services;
    Collection& m_collection;
    QWidget* m_window;
    WindowCommand* m_command = nullptr;
    bool m_shown = false;
    store::SearchCriteria m_criteria;
    int m_count = -1;
    qint64 m_currentId = 0;
};
