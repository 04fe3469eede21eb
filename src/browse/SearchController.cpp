#include "browse/SearchController.h"

#include "app/AppInfo.h"
#include "app/BusyGuard.h"
#include "app/ClickLabel.h"
#include "app/MainContext.h"
#include "browse/ItemViewController.h"
#include "browse/NumberText.h"
#include "browse/SearchQuery.h"
#include "store/CategoryTable.h"
#include "store/Database.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

const QString SearchController::AllCategories = QStringLiteral("=所有分类=");
const QString SearchController::NoKeyword = QStringLiteral("无关键字");

namespace {

const char* const FieldCaptions[] = {"=可选字段=", "数据库ID", "藏品名称", "自定义编号",
                                     "藏品数量",   "藏品状态", "国别年代", "品相等级",
                                     "藏品材质",   "藏品尺寸", "藏品重量", "估计价值",
                                     "详细描述备注等"};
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

SearchController::SearchController(MainContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx)
{
    const BrowseUi& ui = m_ctx.browse;
    connect(ui.combo1, &QComboBox::currentIndexChanged, this, &SearchController::onCombo1Changed);
    connect(ui.combo2, &QComboBox::currentIndexChanged, this, &SearchController::onCombo2Changed);
    connect(ui.combo3, &QComboBox::currentIndexChanged, this, &SearchController::onCombo3Changed);
    connect(ui.combo4, &QComboBox::currentIndexChanged, this, &SearchController::onCombo4Changed);
    connect(ui.combo5, &QComboBox::currentIndexChanged, this, &SearchController::onCombo5Changed);
    connect(ui.text0, &QLineEdit::textChanged, this, &SearchController::onKeywordChanged);
    connect(ui.label1, &ClickLabel::clicked, this, &SearchController::onLabel1);
    connect(ui.label5, &ClickLabel::clicked, this, &SearchController::onLabel5);
    connect(ui.label6, &ClickLabel::clicked, this, &SearchController::onLabel6);
    connect(ui.label32, &ClickLabel::clicked, this, &SearchController::onLabel32);
    connect(ui.xpButton99, &QAbstractButton::clicked, this, &SearchController::search);
    ui.text0->installEventFilter(this);
    m_countTimer = new QTimer(this);
    m_countTimer->setInterval(0);
    connect(m_countTimer, &QTimer::timeout, this, &SearchController::countSlice);
}

void SearchController::fillFieldAndSortLists(const QString& storedOrderBy)
{
    const BrowseUi& ui = m_ctx.browse;
    {
        const QSignalBlocker block4(ui.combo4);
        const QSignalBlocker block5(ui.combo5);
        ui.combo4->clear();
        for (const char* caption : FieldCaptions)
            ui.combo4->addItem(QString::fromUtf8(caption));
        ui.combo5->clear();
        for (const char* caption : SortCaptions)
            ui.combo5->addItem(QString::fromUtf8(caption));
    }
    selectEntry(ui.combo4, 0);
    int entry = 0;
    if (storedOrderBy == QLatin1String("ud"))
        entry = 1;
    else if (storedOrderBy == QLatin1String("sl"))
        entry = 2;
    m_ctx.state.orderBy = orderForEntry(entry);
    selectEntry(ui.combo5, entry);
}

void SearchController::fillCategoryLists()
{
    const BrowseUi& ui = m_ctx.browse;
    MainState& s = m_ctx.state;
    {
        const QSignalBlocker block(ui.combo1);
        ui.combo1->clear();
        ui.combo1->addItem(AllCategories);
        s.fl1Id = {0};
        QList<Category> rows;
        if (s.db && CategoryTable::topLevel(*s.db, &rows, nullptr)) {
            for (const Category& c : rows) {
                ui.combo1->addItem(c.name);
                s.fl1Id.append(c.id);
            }
        }
    }
    resetList(ui.combo2);
    resetList(ui.combo3);
    s.fl2Id = {0};
    s.fl3Id = {0};
    selectEntry(ui.combo1, 0);
    selectEntry(ui.combo2, 0);
    selectEntry(ui.combo3, 0);
}

void SearchController::resetList(QComboBox* combo)
{
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItem(AllCategories);
    combo->setCurrentIndex(0);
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
    const BrowseUi& ui = m_ctx.browse;
    if (combo == ui.combo1)
        onCombo1Changed(index);
    else if (combo == ui.combo2)
        onCombo2Changed(index);
    else if (combo == ui.combo3)
        onCombo3Changed(index);
    else if (combo == ui.combo4)
        onCombo4Changed(index);
    else if (combo == ui.combo5)
        onCombo5Changed(index);
}

void SearchController::copyCategoryNames(int levels)
{
    const BrowseUi& ui = m_ctx.browse;
    ui.text14->setText(ui.combo1->currentText());
    ui.text15->setText(levels >= 2 ? ui.combo2->currentText() : QString());
    ui.text16->setText(levels >= 3 ? ui.combo3->currentText() : QString());
}

void SearchController::onCombo1Changed(int index)
{
    if (index < 0)
        return;
    const BrowseUi& ui = m_ctx.browse;
    MainState& s = m_ctx.state;
    s.fl1Index = index;
    if (s.editMode != MainState::Browsing)
        copyCategoryNames(1);
    resetList(ui.combo2);
    resetList(ui.combo3);
    s.fl2Id = {0};
    s.fl3Id = {0};
    if (index > 0 && s.db && index < s.fl1Id.size()) {
        appendChildren(ui.combo2, &s.fl2Id, s.fl1Id.at(index), 0);
    }
    selectEntry(ui.combo2, 0);
}

void SearchController::appendChildren(QComboBox* combo, QVector<qint32>* ids, qint32 fis1,
                                      qint32 fis2)
{
    MainState& s = m_ctx.state;
    // The category walks use the result set slot: no result set afterwards.
    s.rs.reset();
    QList<Category> rows;
    if (!CategoryTable::children(*s.db, fis1, fis2, &rows, nullptr))
        return;
    const QSignalBlocker block(combo);
    for (const Category& c : rows) {
        combo->addItem(c.name);
        ids->append(c.id);
    }
}

void SearchController::onCombo2Changed(int index)
{
    if (index < 0)
        return;
    const BrowseUi& ui = m_ctx.browse;
    MainState& s = m_ctx.state;
    s.fl2Index = index;
    if (s.editMode != MainState::Browsing)
        copyCategoryNames(2);
    resetList(ui.combo3);
    s.fl3Id = {0};
    const int level1 = ui.combo1->currentIndex();
    if (index > 0 && s.db && index < s.fl2Id.size() && level1 > 0 && level1 < s.fl1Id.size()) {
        appendChildren(ui.combo3, &s.fl3Id, s.fl1Id.at(level1), s.fl2Id.at(index));
    }
    selectEntry(ui.combo3, 0);
}

void SearchController::onCombo3Changed(int index)
{
    if (index < 0)
        return;
    MainState& s = m_ctx.state;
    s.fl3Index = index;
    if (s.editMode != MainState::Browsing)
        copyCategoryNames(3);
    else
        m_ctx.itemView->reset0();
}

void SearchController::onCombo4Changed(int index)
{
    if (index < 0)
        return;
    const BrowseUi& ui = m_ctx.browse;
    m_ctx.state.fieldIndex = index;
    // A keyword typed for one field is checked again for the new one.
    onKeywordChanged();
    ui.text0->setEnabled(index != 0);
    if (ui.text0->isEnabled())
        ui.text0->setFocus();
    else if (ui.xpButton99->isEnabled())
        ui.xpButton99->setFocus();
}

void SearchController::onCombo5Changed(int index)
{
    if (index < 0)
        return;
    m_ctx.state.orderBy = orderForEntry(index);
}

QString SearchController::currentKeyword() const
{
    const QString text = m_ctx.browse.text0->text().trimmed();
    return text == NoKeyword ? QString() : text;
}

void SearchController::setKeywordText(const QString& text)
{
    // A change of the text runs the rules again on the new text.
    m_ctx.browse.text0->setText(text);
}

void SearchController::onKeywordChanged()
{
    QLineEdit* box = m_ctx.browse.text0;
    MainState& s = m_ctx.state;
    auto warn = [this](const QString& text) { m_ctx.message(text, dlg::Icon::Exclamation); };

    s.fieldIndex = m_ctx.browse.combo4->currentIndex();
    s.keyWord = box->text() == NoKeyword ? QString() : box->text();
    if (s.keyWord.isEmpty())
        return;

    if (s.fieldIndex == 1) {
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
    s.keyWord = box->text() == NoKeyword ? QString() : box->text();
}

bool SearchController::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* box = m_ctx.browse.text0;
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
    if (m_ctx.browse.xpButton99->isEnabled())
        m_ctx.browse.xpButton99->setFocus();
}

void SearchController::onLabel1()
{
    const BrowseUi& ui = m_ctx.browse;
    selectEntry(ui.combo1, 0);
    selectEntry(ui.combo2, 0);
    selectEntry(ui.combo3, 0);
    focusSearchButton();
}

void SearchController::onLabel5()
{
    selectEntry(m_ctx.browse.combo4, 0);
    focusSearchButton();
}

void SearchController::onLabel6()
{
    m_ctx.browse.text0->clear();
    m_ctx.browse.text0->setFocus();
}

void SearchController::onLabel32()
{
    QComboBox* combo = m_ctx.browse.combo5;
    const int next = combo->currentIndex() + 1;
    selectEntry(combo, next >= combo->count() ? 0 : next);
    focusSearchButton();
}

void SearchController::search()
{
    MainState& s = m_ctx.state;
    const BrowseUi& ui = m_ctx.browse;
    BusyGuard busy(m_ctx.window.frmMain);

    m_ctx.itemView->reset0();

    SearchCriteria criteria;
    if (s.fl1Index > 0 && s.fl1Index < s.fl1Id.size()) {
        criteria.f1 = s.fl1Id.at(s.fl1Index);
        if (s.fl2Index > 0 && s.fl2Index < s.fl2Id.size())
            criteria.f2 = s.fl2Id.at(s.fl2Index);
        if (s.fl3Index > 0 && s.fl3Index < s.fl3Id.size())
            criteria.f3 = s.fl3Id.at(s.fl3Index);
    }
    criteria.fieldIndex = s.fieldIndex;
    criteria.keyword = s.keyWord;
    criteria.orderBy = s.orderBy;

    QString error;
    SearchQuery query;
    s.rs.reset();
    if (!s.db) {
        error = QStringLiteral("unable to open database file");
    } else if (SearchQuery::build(criteria, &query, &error)) {
        s.rs = RecordSet::query(*s.db, QStringLiteral("cp"), query.sql, query.binds, &error,
                                FirstSlice);
    }
    if (!s.rs) {
        busy.release();
        m_ctx.message(QStringLiteral("查看藏品数据时出现错误：") + error, dlg::Icon::Exclamation);
        return;
    }
    if (s.rs->isEmpty()) {
        busy.release();
        m_ctx.message(QStringLiteral("没有找到符合要求的藏品记录！"), dlg::Icon::Exclamation,
                      dlg::Buttons::Ok, dlg::Button::None, QStringLiteral("数据库检索结果"));
        return;
    }
    if (s.rs->isComplete()) {
        s.rs->moveLast();
        showCount();
    } else {
        // A large result: its last row is shown at once and the rest of the
        // set is read in slices while the window takes input again.
        SearchQuery last;
        SearchQuery::build(criteria, &last, nullptr, true);
        Statement lastRow(*s.db, last.sql);
        lastRow.bindAll(last.binds);
        if (lastRow.next()) {
            s.rs->standOnLast(lastRow.int64(0));
            ui.label8->setText(QStringLiteral("…"));
            ui.label10->setText(QStringLiteral("…"));
            m_counting = s.rs.get();
            m_countTimer->start();
        } else {
            s.rs->moveLast();
            showCount();
        }
    }
    for (QAbstractButton* b :
         {ui.xpButton1, ui.xpButton2, ui.xpButton3, ui.xpButton5, ui.xpButton6})
        b->setEnabled(true);
    busy.release();
    m_ctx.itemView->showRow();
}

void SearchController::showCount()
{
    MainState& s = m_ctx.state;
    m_countTimer->stop();
    m_counting = nullptr;
    s.recCount = s.rs->recordCount();
    s.recNo = s.rs->position() + 1;
    m_ctx.browse.label8->setText(QString::number(s.recCount));
    m_ctx.browse.label10->setText(QString::number(s.recNo));
}

void SearchController::stopCounting()
{
    m_countTimer->stop();
    m_counting = nullptr;
}

void SearchController::finishCounting()
{
    MainState& s = m_ctx.state;
    if (m_counting && s.rs.get() == m_counting)
        showCount();
    m_countTimer->stop();
    m_counting = nullptr;
}

void SearchController::countSlice()
{
    MainState& s = m_ctx.state;
    if (!m_counting || s.rs.get() != m_counting) {
        // The set was released or replaced meanwhile.
        m_countTimer->stop();
        m_counting = nullptr;
        return;
    }
    if (s.rs->fetchMore(CountSlice))
        showCount();
}

void SearchController::gotoId(qint64 id)
{
    const BrowseUi& ui = m_ctx.browse;
    selectEntry(ui.combo1, 0);
    selectEntry(ui.combo2, 0);
    selectEntry(ui.combo3, 0);
    selectEntry(ui.combo4, 1);
    ui.text0->setText(QString::number(id));
    selectEntry(ui.combo5, 0);
    search();
}
