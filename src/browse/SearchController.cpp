#include "browse/SearchController.h"
#include "browse/BrowseLog.h"
#include "browse/SearchWatch.h"

#include "browse/SearchResults.h"
#include "common/BusyGuard.h"
#include "common/ClickLabel.h"
#include "common/EditMode.h"
#include "common/NumberText.h"
#include "platform/Services.h"
#include "store/CategoryTable.h"
#include "store/Collection.h"
#include "store/FieldTable.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>

const QString SearchController::AllCategories = QStringLiteral("=所有分类=");
const QString SearchController::NoKeyword = QStringLiteral("无关键字");

namespace {

const char* const SortCaptions[] = {"数据库ID", "更新日期", "藏品数量"};

QString orderForEntry(int entry)
{
    switch (entry) {
    case 1:
        return QStringLiteral("ud");
    case 2:
        return QStringLiteral("sl");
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
    connect(m_bar.combo1, &QComboBox::currentIndexChanged, this,
            &SearchController::onCombo1Changed);
    connect(m_bar.combo2, &QComboBox::currentIndexChanged, this,
            &SearchController::onCombo2Changed);
    connect(m_bar.combo3, &QComboBox::currentIndexChanged, this,
            &SearchController::onCombo3Changed);
    connect(m_bar.combo4, &QComboBox::currentIndexChanged, this,
            &SearchController::onCombo4Changed);
    connect(m_bar.combo5, &QComboBox::currentIndexChanged, this,
            &SearchController::onCombo5Changed);
    connect(m_bar.text0, &QLineEdit::textChanged, this, &SearchController::onKeywordChanged);
    connect(m_bar.label1, &ClickLabel::clicked, this, &SearchController::onLabel1);
    connect(m_bar.label5, &ClickLabel::clicked, this, &SearchController::onLabel5);
    connect(m_bar.label6, &ClickLabel::clicked, this, &SearchController::onLabel6);
    connect(m_bar.label32, &ClickLabel::clicked, this, &SearchController::onLabel32);
    connect(m_searchButton, &QAbstractButton::clicked, this, &SearchController::search);
    m_bar.text0->installEventFilter(this);
}

void SearchController::fillFieldAndSortLists(const QString& storedOrderBy)
{
    {
        const QSignalBlocker block4(m_bar.combo4);
        const QSignalBlocker block5(m_bar.combo5);
        m_bar.combo4->clear();
        m_bar.combo4->addItem(QStringLiteral("=可选字段="));
        m_bar.combo4->addItems(FieldTable::searchCaptions());
        m_bar.combo5->clear();
        for (const char* caption : SortCaptions)
            m_bar.combo5->addItem(QString::fromUtf8(caption));
    }
    selectEntry(m_bar.combo4, 0);
    int entry = 0;
    if (storedOrderBy == QLatin1String("ud"))
        entry = 1;
    else if (storedOrderBy == QLatin1String("sl"))
        entry = 2;
    selectEntry(m_bar.combo5, entry);
}

QString SearchController::orderBy() const
{
    return orderForEntry(m_bar.combo5->currentIndex());
}

void SearchController::fillCategoryLists()
{
    {
        const QSignalBlocker block(m_bar.combo1);
        m_bar.combo1->clear();
        m_bar.combo1->addItem(AllCategories, qint64(0));
        QList<Category> rows;
        StoreError error;
        Database* db = m_collection.database();
        if (db && !CategoryTable::topLevel(*db, &rows, &error))
            qCWarning(lcBrowse) << "level-1 categories not read:" << error.description();
        else if (db) {
            for (const Category& c : rows)
                m_bar.combo1->addItem(c.name, c.id);
        }
    }
    resetList(m_bar.combo2);
    resetList(m_bar.combo3);
    selectEntry(m_bar.combo1, 0);
    selectEntry(m_bar.combo2, 0);
    selectEntry(m_bar.combo3, 0);
}

void SearchController::resetList(QComboBox* combo)
{
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItem(AllCategories, qint64(0));
    combo->setCurrentIndex(0);
}

qint64 SearchController::chosenId(const QComboBox* combo)
{
    return combo->currentIndex() > 0 ? combo->currentData(IdRole).toLongLong() : 0;
}

void SearchController::selectEntry(QComboBox* combo, int index)
{
    if (combo->currentIndex() != index)
        combo->setCurrentIndex(index); // the change signal runs the reaction
    else
        reactTo(combo, index);
}

void SearchController::reactTo(QComboBox* combo, int index)
{
    if (combo == m_bar.combo1)
        onCombo1Changed(index);
    else if (combo == m_bar.combo2)
        onCombo2Changed(index);
    else if (combo == m_bar.combo3)
        onCombo3Changed(index);
    else if (combo == m_bar.combo4)
        onCombo4Changed(index);
    else if (combo == m_bar.combo5)
        onCombo5Changed(index);
}

void SearchController::copyCategoryNames(int levels)
{
    m_item.text14->setText(m_bar.combo1->currentText());
    m_item.text15->setText(levels >= 2 ? m_bar.combo2->currentText() : QString());
    m_item.text16->setText(levels >= 3 ? m_bar.combo3->currentText() : QString());
}

void SearchController::onCombo1Changed(int index)
{
    if (index < 0)
        return;
    if (!m_mode.isBrowsing())
        copyCategoryNames(1);
    resetList(m_bar.combo2);
    resetList(m_bar.combo3);
    if (index > 0)
        appendChildren(m_bar.combo2, chosenId(m_bar.combo1), 0);
    selectEntry(m_bar.combo2, 0);
}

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

void SearchController::onCombo2Changed(int index)
{
    if (index < 0)
        return;
    if (!m_mode.isBrowsing())
        copyCategoryNames(2);
    resetList(m_bar.combo3);
    if (index > 0 && m_bar.combo1->currentIndex() > 0)
        appendChildren(m_bar.combo3, chosenId(m_bar.combo1), chosenId(m_bar.combo2));
    selectEntry(m_bar.combo3, 0);
}

void SearchController::onCombo3Changed(int index)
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

void SearchController::onCombo4Changed(int index)
{
    if (index < 0)
        return;
    // A keyword typed for one field is checked again for the new one.
    onKeywordChanged();
    m_bar.text0->setEnabled(index != 0);
    if (m_bar.text0->isEnabled())
        m_bar.text0->setFocus();
    else if (m_searchButton->isEnabled())
        m_searchButton->setFocus();
}

void SearchController::onCombo5Changed(int) {}

QString SearchController::keywordOf(const QString& boxText)
{
    const QString text = boxText.trimmed();
    return text == NoKeyword ? QString() : text;
}

void SearchController::setKeywordText(const QString& text)
{
    // A change of the text runs the rules again on the new text.
    m_bar.text0->setText(text);
}

void SearchController::onKeywordChanged()
{
    QLineEdit* box = m_bar.text0;
    auto warn = [this](const QString& text) { m_messages.show(text, dlg::Icon::Exclamation); };

    if (box->text() == NoKeyword || box->text().isEmpty())
        return;

    if (m_bar.combo4->currentIndex() == 1) {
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
    for (const QChar refused : {QChar(u'\''), QChar(u'"'), QChar(u'*')}) {
        if (box->text().contains(refused)) {
            warn(QStringLiteral("不允许的字符“%1”！").arg(refused));
            setKeywordText(QString(box->text()).remove(refused));
        }
    }
    setKeywordText(box->text().trimmed());
    box->setCursorPosition(int(box->text().size()));
}

bool SearchController::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* box = m_bar.text0;
    if (watched == box) {
        if (event->type() == QEvent::FocusIn) {
            const QString text = box->text().trimmed();
            if (text == NoKeyword || text.isEmpty())
                box->clear();
        } else if (event->type() == QEvent::FocusOut) {
            if (box->text().trimmed().isEmpty())
                box->setText(NoKeyword);
        }
    }
    return QObject::eventFilter(watched, event);
}

void SearchController::focusSearchButton()
{
    if (m_searchButton->isEnabled())
        m_searchButton->setFocus();
}

void SearchController::onLabel1()
{
    selectEntry(m_bar.combo1, 0);
    selectEntry(m_bar.combo2, 0);
    selectEntry(m_bar.combo3, 0);
    focusSearchButton();
}

void SearchController::onLabel5()
{
    selectEntry(m_bar.combo4, 0);
    focusSearchButton();
}

void SearchController::onLabel6()
{
    m_bar.text0->clear();
    m_bar.text0->setFocus();
}

void SearchController::onLabel32()
{
    QComboBox* combo = m_bar.combo5;
    const int next = combo->currentIndex() + 1;
    selectEntry(combo, next >= combo->count() ? 0 : next);
    focusSearchButton();
}

bool SearchController::criteria(store::SearchCriteria* out, QString* error) const
{
    store::SearchCriteria criteria;
    // Levels 2 and 3 count only under a chosen level 1.
    criteria.f1 = chosenId(m_bar.combo1);
    if (criteria.f1 != 0) {
        criteria.f2 = chosenId(m_bar.combo2);
        criteria.f3 = chosenId(m_bar.combo3);
    }
    criteria.fieldIndex = qMax(0, m_bar.combo4->currentIndex());
    criteria.orderBy = orderBy();
    const QString keyword = keywordOf(m_bar.text0->text());
    const Field* field = FieldTable::bySearchIndex(criteria.fieldIndex);
    if (field && !keyword.isEmpty()) {
        if (field->isNumber()) {
            // A number field takes the keyword as a whole number.
            qint32 number = 0;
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
    BusyGuard busy(m_window);
    Q_EMIT viewResetRequested();

    store::SearchCriteria criteria;
    QString error;
    SearchResults::Outcome outcome = SearchResults::Outcome::Failed;
    if (this->criteria(&criteria, &error)) {
        StoreError storeError;
        SearchWatch watch(m_window);
        outcome = m_results.run(
            criteria, [&watch] { return watch.keepGoing(); }, &storeError);
        if (outcome == SearchResults::Outcome::Failed && watch.stopRequested())
            outcome = SearchResults::Outcome::Stopped;
        error = storeError.description();
    } else {
        // The keyword is no number; the message below says why.
        m_results.withdraw();
    }
    busy.release();
    switch (outcome) {
    case SearchResults::Outcome::Found:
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
    selectEntry(m_bar.combo1, 0);
    selectEntry(m_bar.combo2, 0);
    selectEntry(m_bar.combo3, 0);
    selectEntry(m_bar.combo4, 1);
    m_bar.text0->setText(QString::number(id));
    selectEntry(m_bar.combo5, 0);
    search();
}
