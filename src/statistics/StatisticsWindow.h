#pragma once

#include "store/model/SearchCriteria.h"
#include "store/search/ItemStatistics.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class Collection;
class UnreadableValuesDialog;
class BackgroundRead;
struct Services;

// The collection counted by one field, as a table and a chart, beside the
// main window. It reads again whenever the collection or the current
// result changes, and shows nothing while no collection is open.
class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    StatisticsWindow(const Services& services, Collection& collection, QWidget* parent);
    ~StatisticsWindow() override;

    // The criteria of the result on show; the scope "当前检索结果" counts its items.
    void setCurrentCriteria(const store::SearchCriteria& criteria);

    const QList<store::ItemStatistics::Group>& groups() const { return m_groups; }

    void saveCsv();
    void savePng();
    void showUnreadable();
    // True while the groups are being counted.
    bool isReading() const;

Q_SIGNALS:
    // New groups are on show.
    void groupsShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void clear();
    void showGroups();
    void fillTable();
    void fillChart();
    const store::SearchCriteria* scope() const;
    QString groupingCaption() const;
    // Writes bytes in place of path; a failure is told and leaves no file.
    void writeFile(const QString& path, const QByteArray& bytes, const QString& what);
    QString askTarget(const QString& title, const QString& filter, const QString& ext);

    const Services& m_services;
    Collection& m_collection;
    QComboBox* m_grouping;
    QComboBox* m_scope;
    QComboBox* m_chartKind;
    QTableWidget* m_table;
    QChartView* m_chartView;
    QLabel* m_status;
    QLabel* m_unreadableText;
    QPushButton* m_showUnreadable;
    QPushButton* m_saveCsv;
    QPushButton* m_savePng;
    QPointer<UnreadableValuesDialog> m_unreadableDialog;
    BackgroundRead* m_reading;
    std::optional<store::SearchCriteria> m_currentCriteria;
    QList<store::ItemStatistics::Group> m_groups;
    bool m_stale = true; // changed while hidden: read when shown
};
