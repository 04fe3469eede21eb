#pragma once

#include "common/BrowseUi.h"
#include "common/Messages.h"

#include "store/model/SearchCriteria.h"

#include <QObject>

class Collection;
class EditMode;
class QComboBox;
class QWidget;
class SearchResults;
struct Services;

// The search bar: cascading category lists, optional field and keyword,
// sort order, shortcut labels, the search itself and GotoID.
class SearchController : public QObject {
    Q_OBJECT
public:
    static const QString AllCategories; // "=所有分类="
    static const QString NoKeyword;     // "无关键字"

    // Each entry of a category list holds its category's id (0 for "=所有分类=").
    static constexpr int IdRole = Qt::UserRole;

    SearchController(const Services& services, Collection& collection, SearchResults& results,
                     const EditMode& mode, const SearchBarUi& bar, const ItemPanelUi& item,
                     QAbstractButton* searchButton, QWidget* window, QObject* parent);

    // Start-up: the field and sort lists with the stored order, the level-1 list.
    void fillFieldAndSortLists(const QString& storedOrderBy);
    void fillCategoryLists();
    // Reads the three lists again after categories were added elsewhere (an
    // import), keeping the categories chosen where they still exist.
    void refreshCategoryLists();
    // The sort order chosen: "id", "ud" or "sl".
    QString orderBy() const;
    // The criteria the bar shows; false with the message text when the keyword is no number.
    bool criteria(store::SearchCriteria* out, QString* error) const;

    // Chooses an entry; the list's reaction runs even when it was chosen already.
    void selectEntry(QComboBox* combo, int index);

    void search();
    void gotoId(qint64 id);

    // A keyword box text with the placeholder counting as none, without blanks.
    static QString keywordOf(const QString& boxText);

Q_SIGNALS:
    // The item view is to be reset (Reset0).
    void viewResetRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onLevel1Changed(int index);
    void onLevel2Changed(int index);
    void onLevel3Changed(int index);
    void onFieldChanged(int index);
    void onOrderChanged(int index);
    void onKeywordChanged();
    void selectAllCategories();
    void clearField();
    void clearKeyword();
    void nextOrder();
    void focusSearchButton();
    void resetList(QComboBox* combo);
    void appendChildren(QComboBox* combo, qint64 fis1, qint64 fis2);
    static qint64 chosenId(const QComboBox* combo);
    void copyCategoryNames(int levels);
    void setKeywordText(const QString& text);
    void reactTo(QComboBox* combo, int index);

    const Services& m_services;
    Collection& m_collection;
    SearchResults& m_results;
    const EditMode& m_mode;
    SearchBarUi m_bar;
    ItemPanelUi m_item;
    QAbstractButton* m_searchButton;
    QWidget* m_window;
    Messages m_messages;
};
