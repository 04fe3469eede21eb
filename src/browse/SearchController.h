#pragma once

#include <QObject>
#include <QVector>

class QComboBox;
class QTimer;
class RecordSet;
struct MainContext;

// The search bar: cascading category lists, optional field and keyword,
// sort order, shortcut labels, the search itself and GotoID.
class SearchController : public QObject {
    Q_OBJECT
public:
    static const QString AllCategories; // "=所有分类="
    static const QString NoKeyword;     // "无关键字"

    SearchController(MainContext& ctx, QObject* parent);

    // Start-up: the field and sort lists with the stored order, the level-1 list.
    void fillFieldAndSortLists(const QString& storedOrderBy);
    void fillCategoryLists();

    // Chooses an entry; the list's reaction runs even when it was chosen already.
    void selectEntry(QComboBox* combo, int index);

    void search();
    void gotoId(qint64 id);

    // The keyword with the placeholder counting as none, without blanks.
    QString currentKeyword() const;
    // Reads the rest of a large result now and shows its count and position.
    void finishCounting();
    // Stops reading a large result in the background (the view was reset).
    void stopCounting();
    bool counting() const { return m_counting != nullptr; }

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
    void appendChildren(QComboBox* combo, QVector<qint32>* ids, qint32 fis1, qint32 fis2);
    void copyCategoryNames(int levels);
    void setKeywordText(const QString& text);
    void reactTo(QComboBox* combo, int index);

    void showCount();
    void countSlice();

    // Ids read before the first row is shown, and per step afterwards.
    static constexpr int FirstSlice = 5000;
    static constexpr int CountSlice = 50000;

    MainContext& m_ctx;
    QTimer* m_countTimer = nullptr;
    const RecordSet* m_counting = nullptr;
};
