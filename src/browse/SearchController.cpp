/*
 * Runs the search bar, which has three cascaded category combos, a field combo, a keyword box and
 * a sort order combo. It fills these from the collection's database, checks the keyword as it is
 * typed, and turns the choices into store::SearchCriteria for SearchResults::run. Picking a
 * level-1 or level-2 category refills the list below it and selects that list's first entry, so
 * every change ends in onLevel3Changed. In browsing mode that handler withdraws the shown result
 * and asks for a view reset; otherwise it copies the chosen names into the item panel. Lists are
 * rebuilt under QSignalBlocker, and selectEntry then runs each reaction exactly once, whether or
 * not the index moves.
 */
#include "browse/SearchController.h"
#include "browse/BrowseLog.h"
#include "browse/SearchWatch.h"

#include "browse/SearchResults.h"
#include "common/ClickLabel.h"
#include "common/EditMode.h"
#include "common/NumberText.h"
#include "platform/Services.h"
#include "store/collection/Collection.h"
#include "store/database/CategoryTable.h"
#include "store/model/FieldTable.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <array>

// Entry 0 of each category combo carries this caption with id 0, which chosenId and criteria treat
// as no category chosen.
const QString SearchController::AllCategories = QStringLiteral("=所有分类=");
const QString SearchController::NoKeyword = QStringLiteral("无关键字");

namespace {

// The order of these captions matches orderForEntry: entry 0 gives "id", 1 gives "ud" and 2 gives
// "sl".
const char* const SortCaptions[] = {"数据库ID", "更新日期", "藏品数量"};

QString orderForEntry(int entry)
{
    switch (entry) {
    case 1:
        return QStringLiteral("ud");
    case 2:
        return QStringLiteral("sl");
    // Any other index, including -1 from an empty combo, falls back to "id".
    default:
        return QStringLiteral("id");
    }
}

} // namespace

SearchController::SearchController(const Services& services, Collection& collection,
                                   SearchResults& results, const EditMode& mode,
                                   const SearchBarUi& bar, const ItemPanelUi& item,
                                   QAbstractButton* searchButton, QWidget* window, QObject* parent)
    : QObject(parent), m_services(services), m_collection(collection), m_results(results),
      m_mode(mode), m_bar(bar), m_item(item), m_searchButton(searchButton), m_window(window),
      m_messages(services.dialogs)
{
    connect(m_bar.level1Combo, &QComboBox::currentIndexChanged, this,
            &SearchController::onLevel1Changed);
    connect(m_bar.level2Combo, &QComboBox::currentIndexChanged, this,
            &SearchController::onLevel2Changed);
    connect(m_bar.level3Combo, &QComboBox::currentIndexChanged, this,
            &SearchController::onLevel3Changed);
    connect(m_bar.fieldCombo, &QComboBox::currentIndexChanged, this,
            &SearchController::onFieldChanged);
    connect(m_bar.orderCombo, &QComboBox::currentIndexChanged, this,
            &SearchController::onOrderChanged);
    connect(m_bar.keywordEdit, &QLineEdit::textChanged, this, &SearchController::onKeywordChanged);
    connect(m_bar.allCategoriesLabel, &ClickLabel::clicked, this,
            &SearchController::selectAllCategories);
    connect(m_bar.noFieldLabel, &ClickLabel::clicked, this, &SearchController::clearField);
    connect(m_bar.clearKeywordLabel, &ClickLabel::clicked, this, &SearchController::clearKeyword);
    connect(m_bar.nextOrderLabel, &ClickLabel::clicked, this, &SearchController::nextOrder);
    connect(m_searchButton, &QAbstractButton::clicked, this, &SearchController::search);
    // The filter swaps the NoKeyword placeholder in and out as the keyword box gains and loses
    // focus.
    m_bar.keywordEdit->installEventFilter(this);
}

void SearchController::fillFieldAndSortLists(const QString& storedOrderBy)
{
    {
        const QSignalBlocker block4(m_bar.fieldCombo);
        const QSignalBlocker block5(m_bar.orderCombo);
        m_bar.fieldCombo->clear();
        m_bar.fieldCombo->addItem(QStringLiteral("=可选字段="));
        m_bar.fieldCombo->addItems(FieldTable::searchCaptions());
        m_bar.orderCombo->clear();
        for (const char* caption : SortCaptions)
            m_bar.orderCombo->addItem(QString::fromUtf8(caption));
    }
    selectEntry(m_bar.fieldCombo, 0);
    // An unknown stored order, including an empty one, selects entry 0, the database ID order.
    int entry = 0;
    if (storedOrderBy == QLatin1String("ud"))
        entry = 1;
    else if (storedOrderBy == QLatin1String("sl"))
        entry = 2;
    selectEntry(m_bar.orderCombo, entry);
}

QString SearchController::orderBy() const
{
    return orderForEntry(m_bar.orderCombo->currentIndex());
}

void SearchController::fillCategoryLists()
{
    {
        const QSignalBlocker block(m_bar.level1Combo);
        m_bar.level1Combo->clear();
        m_bar.level1Combo->addItem(AllCategories, qint64(0));
        QList<Category> rows;
        StoreError error;
        Database* db = m_collection.database();
        // With no database, or if the top-level read fails (which is logged), level 1 keeps only
        // the AllCategories entry.
        if (db && !CategoryTable::topLevel(*db, &rows, &error))
            qCWarning(lcBrowse) << "level-1 categories not read:" << error.description();
        else if (db) {
            for (const Category& c : rows)
                m_bar.level1Combo->addItem(c.name, c.id);
        }
    }
    resetList(m_bar.level2Combo);
    resetList(m_bar.level3Combo);
    // Selecting entry 0 of level 1 cascades through onLevel1Changed and onLevel2Changed down to
    // onLevel3Changed.
    selectEntry(m_bar.level1Combo, 0);
    selectEntry(m_bar.level2Combo, 0);
    selectEntry(m_bar.level3Combo, 0);
}

void SearchController::refreshCategoryLists()
{
    // Rebuilds the three lists while keeping the current choice where it still exists, without
    // running any change handler, so the shown result is not withdrawn.
    const std::array<QComboBox*, 3> combos = {m_bar.level1Combo, m_bar.level2Combo,
                                              m_bar.level3Combo};
    std::array<qint64, 3> chosen{};
    for (int i = 0; i < 3; ++i)
        chosen[i] = chosenId(combos[i]);
    // Quietly: the choice does not change, so nothing reacts.
    for (QComboBox* combo : combos)
        resetList(combo);
    Database* db = m_collection.database();
    if (!db)
        return;
    QList<Category> rows;
    StoreError error;
    if (!CategoryTable::topLevel(*db, &rows, &error)) {
        qCWarning(lcBrowse) << "level-1 categories not read:" << error.description();
        return;
    }
    {
        const QSignalBlocker block(m_bar.level1Combo);
        for (const Category& c : std::as_const(rows))
            m_bar.level1Combo->addItem(c.name, c.id);
    }
    // The choice is restored level by level and stops at the first level whose id was 0 or is no
    // longer found. For example, with chosen {5, 12, 0}: level 1 selects id 5 and level 2 gets the
    // children of 5; level 2 selects 12 and level 3 gets the children of (5, 12); level 3 has 0,
    // so the loop stops.
    for (int i = 0; i < 3; ++i) {
        const int at = chosen[i] > 0 ? combos[i]->findData(chosen[i]) : -1;
        // Index 0 holds id 0, so a positive id can never be found there; at <= 0 therefore means
        // missing or not chosen.
        if (at <= 0)
            return;
        const QSignalBlocker block(combos[i]);
        combos[i]->setCurrentIndex(at);
        if (i == 0)
            appendChildren(m_bar.level2Combo, chosen[0], 0);
        else if (i == 1)
            appendChildren(m_bar.level3Combo, chosen[0], chosen[1]);
    }
}

void SearchController::resetList(QComboBox* combo)
{
    // Blocking keeps clear() and the new first entry from reaching onLevelChanged with -1 and 0.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItem(AllCategories, qint64(0));
    combo->setCurrentIndex(0);
}

qint64 SearchController::chosenId(const QComboBox* combo)
{
    // Gives 0 for the AllCategories entry and for an empty combo (index -1), because only indexes
    // above 0 carry real category ids.
    return combo->currentIndex() > 0 ? combo->currentData(IdRole).toLongLong() : 0;
}

void SearchController::selectEntry(QComboBox* combo, int index)
{
    // setCurrentIndex emits nothing when the index is already selected, so reactTo is called
    // directly to make the reaction run either way.
    if (combo->currentIndex() != index)
        combo->setCurrentIndex(index); // the change signal runs the reaction
    else
        reactTo(combo, index);
}

void SearchController::reactTo(QComboBox* combo, int index)
{
    if (combo == m_bar.level1Combo)
        onLevel1Changed(index);
    else if (combo == m_bar.level2Combo)
        onLevel2Changed(index);
    else if (combo == m_bar.level3Combo)
        onLevel3Changed(index);
    else if (combo == m_bar.fieldCombo)
        onFieldChanged(index);
    else if (combo == m_bar.orderCombo)
        onOrderChanged(index);
}

// Levels below the given one are emptied in the item panel, so a level-1 choice never leaves old
// level-2 or level-3 names behind.
void SearchController::copyCategoryNames(int levels)
{
    m_item.level1Edit->setText(m_bar.level1Combo->currentText());
    m_item.level2Edit->setText(levels >= 2 ? m_bar.level2Combo->currentText() : QString());
    m_item.level3Edit->setText(levels >= 3 ? m_bar.level3Combo->currentText() : QString());
}

void SearchController::onLevel1Changed(int index)
{
    // Index -1 comes from an unblocked clear of the combo and is ignored.
    if (index < 0)
        return;
    if (!m_mode.isBrowsing())
        copyCategoryNames(1);
    resetList(m_bar.level2Combo);
    resetList(m_bar.level3Combo);
    // Children are read only for a real level-1 category; with AllCategories, level 2 keeps just
    // its first entry.
    if (index > 0)
        appendChildren(m_bar.level2Combo, chosenId(m_bar.level1Combo), 0);
    selectEntry(m_bar.level2Combo, 0);
}

// fis1 and fis2 are the parent ids at levels 1 and 2, with fis2 being 0 when filling level 2. A
// failed read is logged and leaves the list with only its first entry.
void SearchController::appendChildren(QComboBox* combo, qint64 fis1, qint64 fis2)
{
    Database* db = m_collection.database();
    if (!db)
        return;
    QList<Category> rows;
    StoreError error;
    if (!CategoryTable::children(*db, fis1, fis2, &rows, &error)) {
        qCWarning(lcBrowse) << "sub-categories of" << fis1 << fis2
                            << "not read:" << error.description();
        return;
    }
    const QSignalBlocker block(combo);
    for (const Category& c : rows)
        combo->addItem(c.name, c.id);
}

void SearchController::onLevel2Changed(int index)
{
    if (index < 0)
        return;
    if (!m_mode.isBrowsing())
        copyCategoryNames(2);
    resetList(m_bar.level3Combo);
    // Level-3 children need both a level-1 and a level-2 category chosen; otherwise level 3 stays
    // at AllCategories.
    if (index > 0 && m_bar.level1Combo->currentIndex() > 0)
        appendChildren(m_bar.level3Combo, chosenId(m_bar.level1Combo), chosenId(m_bar.level2Combo));
    selectEntry(m_bar.level3Combo, 0);
}

void SearchController::onLevel3Changed(int index)
{
    if (index < 0)
        return;
    if (!m_mode.isBrowsing()) {
        copyCategoryNames(3);
    } else {
        // Other criteria: the result shown no longer answers them.
        m_results.withdraw();
        Q_EMIT viewResetRequested();
    }
}

void SearchController::onFieldChanged(int index)
{
    if (index < 0)
        return;
    // A keyword typed for one field is checked again for the new one.
    onKeywordChanged();
    // Entry 0 is the no-field placeholder, so no keyword applies and focus moves to the search
    // button if that button is enabled.
    m_bar.keywordEdit->setEnabled(index != 0);
    if (m_bar.keywordEdit->isEnabled())
        m_bar.keywordEdit->setFocus();
    else if (m_searchButton->isEnabled())
        m_searchButton->setFocus();
}

// The order needs no reaction, because orderBy reads the combo when criteria are built.
void SearchController::onOrderChanged(int) {}

// The placeholder counts as no keyword. For example, "  abc " gives "abc", and NoKeyword gives an
// empty string.
QString SearchController::keywordOf(const QString& boxText)
{
    const QString text = boxText.trimmed();
    return text == NoKeyword ? QString() : text;
}

void SearchController::setKeywordText(const QString& text)
{
    // A change of the text runs the rules again on the new text.
    m_bar.keywordEdit->setText(text);
}

// Each setKeywordText fires textChanged and re-enters this method, which checks the corrected
// text, after which the outer call continues on the updated box text. For example, with field
// entry 1, "-12.5" warns about the dot and becomes "-125", then the dash is removed to give "125".
void SearchController::onKeywordChanged()
{
    QLineEdit* box = m_bar.keywordEdit;
    auto warn = [this](const QString& text) { m_messages.show(text, dlg::Icon::Exclamation); };

    // The placeholder and an empty box skip all checks, so the focus-out placeholder never
    // triggers a warning.
    if (box->text() == NoKeyword || box->text().isEmpty())
        return;

    // Field entry 1 takes only digits, at most 8 of them, with no dot or minus sign.
    if (m_bar.fieldCombo->currentIndex() == 1) {
        if (!NumberText::isNumber(box->text())) {
            warn(QStringLiteral("数据库ID字段的关键字只允许输入数字！"));
            setKeywordText(QString());
        } else {
            if (box->text().contains(QLatin1Char('.'))) {
                warn(QStringLiteral("数据库ID字段的关键字只允许输入整数！"));
                setKeywordText(QString(box->text()).remove(QLatin1Char('.')));
            }
            if (box->text().contains(QLatin1Char('-'))) {
                warn(QStringLiteral("数据库ID字段的关键字只允许输入正整数！"));
                setKeywordText(QString(box->text()).remove(QLatin1Char('-')));
            }
            if (box->text().size() > 8) {
                warn(QStringLiteral("数据库ID字段的关键字最多允许输入8位数字！"));
                setKeywordText(box->text().left(8));
            }
        }
    }
    // Single quotes, double quotes and asterisks are stripped, with one warning for each kind
    // found.
    for (const QChar refused : {QChar(u'\''), QChar(u'"'), QChar(u'*')}) {
        if (box->text().contains(refused)) {
            warn(QStringLiteral("不允许的字符“%1”！").arg(refused));
            setKeywordText(QString(box->text()).remove(refused));
        }
    }
    setKeywordText(box->text().trimmed());
    // The text may have been replaced, so the cursor is moved to the end again.
    box->setCursorPosition(int(box->text().size()));
}

bool SearchController::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* box = m_bar.keywordEdit;
    if (watched == box) {
        // On focus-in the placeholder or a blank box is emptied for typing; on focus-out a blank
        // box gets the placeholder back.
        if (event->type() == QEvent::FocusIn) {
            const QString text = box->text().trimmed();
            if (text == NoKeyword || text.isEmpty())
                box->clear();
        } else if (event->type() == QEvent::FocusOut) {
            if (box->text().trimmed().isEmpty())
                box->setText(NoKeyword);
        }
    }
    // No event is consumed; the keyword box always handles its own focus events as well.
    return QObject::eventFilter(watched, event);
}

void SearchController::focusSearchButton()
{
    if (m_searchButton->isEnabled())
        m_searchButton->setFocus();
}

void SearchController::selectAllCategories()
{
    selectEntry(m_bar.level1Combo, 0);
    selectEntry(m_bar.level2Combo, 0);
    selectEntry(m_bar.level3Combo, 0);
    focusSearchButton();
}

void SearchController::clearField()
{
    selectEntry(m_bar.fieldCombo, 0);
    focusSearchButton();
}

void SearchController::clearKeyword()
{
    m_bar.keywordEdit->clear();
    m_bar.keywordEdit->setFocus();
}

void SearchController::nextOrder()
{
    QComboBox* combo = m_bar.orderCombo;
    const int next = combo->currentIndex() + 1;
    // The order steps forward and wraps around; with three entries, index 2 goes back to 0.
    selectEntry(combo, next >= combo->count() ? 0 : next);
    focusSearchButton();
}

bool SearchController::criteria(store::SearchCriteria* out, QString* error) const
{
    store::SearchCriteria criteria;
    // Levels 2 and 3 count only under a chosen level 1.
    criteria.f1 = chosenId(m_bar.level1Combo);
    if (criteria.f1 != 0) {
        criteria.f2 = chosenId(m_bar.level2Combo);
        criteria.f3 = chosenId(m_bar.level3Combo);
    }
    // qMax turns the -1 of an empty field combo into 0, the no-field entry.
    criteria.fieldIndex = qMax(0, m_bar.fieldCombo->currentIndex());
    criteria.orderBy = orderBy();
    const QString keyword = keywordOf(m_bar.keywordEdit->text());
    const Field* field = FieldTable::bySearchIndex(criteria.fieldIndex);
    // Without a matching field or a keyword, only the categories and order take part.
    if (field && !keyword.isEmpty()) {
        if (field->isNumber()) {
            // A number field takes the keyword as a whole number.
            qint32 number = 0;
            // On a failed conversion, error is filled and out is left unchanged; search then shows
            // error.
            if (!NumberText::toWhole(keyword, &number, error))
                return false;
            criteria.hasNumber = true;
            criteria.number = number;
        } else {
            criteria.keyword = keyword;
        }
    }
    *out = criteria;
    return true;
}

void SearchController::search()
{
    // The window is disabled by the watch only once the search runs long.
    Q_EMIT viewResetRequested();

    store::SearchCriteria criteria;
    QString error;
    SearchResults::Outcome outcome = SearchResults::Outcome::Failed;
    if (this->criteria(&criteria, &error)) {
        StoreError storeError;
        // The watch lives only for the run, and the callback asks it on each poll whether to
        // continue.
        SearchWatch watch(m_window);
        outcome = m_results.run(
            criteria, [&watch] { return watch.keepGoing(); }, &storeError);
        // A failure after a stop request counts as Stopped, so no error message follows a user's
        // stop.
        if (outcome == SearchResults::Outcome::Failed && watch.stopRequested())
            outcome = SearchResults::Outcome::Stopped;
        // The store description is taken even on success, but it is read only in the Failed case.
        error = storeError.description();
    } else {
        // The keyword is no number; the message below says why.
        m_results.withdraw();
    }
    switch (outcome) {
    case SearchResults::Outcome::Found:
    // Found needs no message, because the results' own signals fill the panel; a stopped search is
    // silent.
    case SearchResults::Outcome::Stopped:
        return;
    case SearchResults::Outcome::Empty:
        m_messages.show(QStringLiteral("没有找到符合要求的藏品记录！"), dlg::Icon::Exclamation,
                        dlg::Buttons::Ok, dlg::Button::None, QStringLiteral("数据库检索结果"));
        return;
    case SearchResults::Outcome::Failed:
        m_messages.show(QStringLiteral("查看藏品数据时出现错误：") + error, dlg::Icon::Exclamation);
        return;
    }
}

void SearchController::gotoId(qint64 id)
{
    selectEntry(m_bar.level1Combo, 0);
    selectEntry(m_bar.level2Combo, 0);
    selectEntry(m_bar.level3Combo, 0);
    // Field entry 1 is selected before the keyword is set, so the id passes that field's number
    // checks on entry and lands in the keyword box that this selection enables.
    selectEntry(m_bar.fieldCombo, 1);
    m_bar.keywordEdit->setText(QString::number(id));
    selectEntry(m_bar.orderCombo, 0);
    search();
}
