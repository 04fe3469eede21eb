#pragma once

#include "common/BrowseUi.h"
#include "common/Messages.h"

#include <QObject>
#include <QVector>

class QComboBox;
class QWidget;
struct MainState;
struct Services;

// The search bar: cascading category lists, optional field and keyword,
// sort order, shortcut labels, the search itself and GotoID.
class SearchController : public QObject {
    Q_OBJECT
public:
    static const QString AllCategories; // "=所有分类="
    static const QString NoKeyword;     // "无关键字"

    SearchController(const Services& services, MainState& state, const SearchBarUi& bar,
                     const ItemPanelUi& item, QAbstractButton* searchButton, QWidget* window,
                     QObject* parent);

    // Start-up: the field and sort lists with the stored order, the level-1 list.
    void fillFieldAndSortLists(const QString& storedOrderBy);
    void fillCategoryLists();

    // Chooses an entry; the list's reaction runs even when it was chosen already.
    void selectEntry(QComboBox* combo, int index);

    void search();
    void gotoId(qint64 id);

    // A keyword box text with the placeholder counting as none, without blanks.
    static QString keywordOf(const QString& boxText);

Q_SIGNALS:
    // The item view is to be reset (Reset0).
    void viewResetRequested();
    // A non-empty result stands in the state's record set: a new one on its
    // last row, or the one shown before a stopped search, on its row.
    void resultReady();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onCombo1Changed(int index);
    void onCombo2Changed(int index);
    void onCombo3Changed(int index);
    void onCombo4Changed(int index);
    void onCombo5Changed(int index);
    void onKeywordChanged();
    void onLabel1();
    void onLabel5();
    void onLabel6();
    void onLabel32();
    void focusSearchButton();
    void resetList(QComboBox* combo);
    void appendChildren(QComboBox* combo, QVector<qint64>* ids, qint64 fis1, qint64 fis2);
    void copyCategoryNames(int levels);
    void setKeywordText(const QString& text);
    void reactTo(QComboBox* combo, int index);

    // Results up to this size hold every id; larger ones are counted and
    // read in windows around the row on show.
    static constexpr int ListLimit = 5000;

    const Services& m_services;
    MainState& m_state;
    SearchBarUi m_bar;
    ItemPanelUi m_item;
    QAbstractButton* m_searchButton;
    QWidget* m_window;
    Messages m_messages;
};
