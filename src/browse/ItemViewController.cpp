#include "browse/ItemViewController.h"

#include "app/AppInfo.h"
#include "app/BusyGuard.h"
#include "app/ClickLabel.h"
#include "platform/DialogService.h"
#include "app/MainContext.h"
#include "attachments/AttachmentController.h"
#include "browse/NumberText.h"
#include "browse/SearchController.h"
#include "browse/FieldLook.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

ItemViewController::ItemViewController(MainContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx)
{
    const BrowseUi& ui = m_ctx.browse;
    connect(ui.xpButton1, &QAbstractButton::clicked, this, &ItemViewController::previous);
    connect(ui.xpButton3, &QAbstractButton::clicked, this, &ItemViewController::next);
    connect(ui.xpButton2, &QAbstractButton::clicked, this, &ItemViewController::goTo);
}

QString ItemViewController::displayDate(const QString& stored)
{
    const QDateTime when = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        return stored;
    return when.toString(QStringLiteral("yyyy/M/d H:mm:ss"));
}

void ItemViewController::reset0()
{
    MainState& s = m_ctx.state;
    const BrowseUi& ui = m_ctx.browse;
    m_ctx.search->stopCounting();
    s.editMode = MainState::Browsing;

    QLabel* title = m_ctx.window.label11;
    title->setText(QStringLiteral("=== 查看藏品数据资料 ==="));
    FieldLook::setTextColor(title, AppInfo::titleBlue());

    s.fl1Index = ui.combo1->currentIndex();
    s.fl2Index = ui.combo2->currentIndex();
    s.fl3Index = ui.combo3->currentIndex();
    ui.combo4->setEnabled(true);
    s.fieldIndex = ui.combo4->currentIndex();
    s.keyWord = m_ctx.search->currentKeyword();
    if (s.fieldIndex > 0)
        ui.text0->setEnabled(true);
    ui.combo5->setEnabled(true);

    ui.label8->setText(QStringLiteral("-"));
    ui.label10->setText(QStringLiteral("-"));

    for (QLineEdit* field : ui.lineFields()) {
        field->clear();
        FieldLook::lock(field, true, AppInfo::fieldColor());
    }
    ui.text11->clear();
    FieldLook::lock(ui.text11, true, AppInfo::fieldColor());

    FieldLook::setBackground(ui.picture0, AppInfo::fieldColor());
    FieldLook::setBackground(ui.list1, AppInfo::fieldColor());
    m_ctx.attachments->clear();
    ui.image1->hide();
    ui.image2->hide();
    ui.image6->hide();

    for (QAbstractButton* b : {ui.xpButton4, ui.xpButton99})
        b->setEnabled(true);
    m_ctx.window.xpButton9->setEnabled(true);
    for (QAbstractButton* b : {ui.xpButton1, ui.xpButton2, ui.xpButton3, ui.xpButton5,
                               ui.xpButton6, ui.xpButton7, ui.xpButton8, ui.xpButton77,
                               ui.xpButton88})
        b->setEnabled(false);
}

bool ItemViewController::showRow()
{
    MainState& s = m_ctx.state;
    const BrowseUi& ui = m_ctx.browse;
    if (!s.rs)
        return false;
    RecordSet& rs = *s.rs;
    QString error;
    const QVariant id = rs.value(QStringLiteral("id"), &error);
    if (!error.isEmpty()) {
        m_ctx.message(QStringLiteral("查看藏品数据时出现错误：") + error, dlg::Icon::Exclamation);
        return false;
    }
    auto text = [&rs](const char* column) { return rs.value(QLatin1String(column)).toString(); };
    s.recId = id.toLongLong();
    ui.text1->setText(QString::number(s.recId));
    ui.text2->setText(text("name"));
    ui.text3->setText(text("bh"));
    ui.textsl->setText(QString::number(rs.value(QStringLiteral("sl")).toLongLong()));
    ui.text4->setText(text("zt"));
    ui.text5->setText(text("gd"));
    ui.text6->setText(text("pj"));
    ui.text7->setText(text("cz"));
    ui.text8->setText(text("cc"));
    ui.text9->setText(text("zl"));
    ui.text10->setText(text("jz"));
    ui.text11->setPlainText(text("xx"));
    ui.text12->setText(displayDate(text("ad")));
    ui.text13->setText(displayDate(text("ud")));
    ui.text14->setText(s.flName.name(rs.value(QStringLiteral("f1")).toLongLong()));
    ui.text15->setText(s.flName.name(rs.value(QStringLiteral("f2")).toLongLong()));
    ui.text16->setText(s.flName.name(rs.value(QStringLiteral("f3")).toLongLong()));
    s.fjText = text("fj");
    m_ctx.attachments->listPics();
    return true;
}

void ItemViewController::showStatus()
{
    m_ctx.browse.label10->setText(QString::number(m_ctx.state.recNo));
}

void ItemViewController::previous()
{
    MainState& s = m_ctx.state;
    if (!s.rs || s.rs->isEmpty())
        return;
    m_ctx.search->finishCounting();
    BusyGuard busy(m_ctx.window.frmMain);
    s.rs->movePrevious();
    if (s.rs->bof()) {
        s.rs->moveLast();
        s.recNo = s.recCount;
    } else {
        s.recNo -= 1;
    }
    showStatus();
    busy.release();
    showRow();
}

void ItemViewController::next()
{
    MainState& s = m_ctx.state;
    if (!s.rs || s.rs->isEmpty())
        return;
    m_ctx.search->finishCounting();
    BusyGuard busy(m_ctx.window.frmMain);
    s.rs->moveNext();
    if (s.rs->eof()) {
        s.rs->moveFirst();
        s.recNo = 1;
    } else {
        s.recNo += 1;
    }
    showStatus();
    busy.release();
    showRow();
}

void ItemViewController::goTo()
{
    MainState& s = m_ctx.state;
    if (!s.rs || s.rs->isEmpty())
        return;
    m_ctx.search->finishCounting();
    const QString count = QString::number(s.recCount);
    const QString prompt = QStringLiteral("请输入 1 到 %1 之间的整数。\n(包括1或%1)").arg(count);
    const QString retry = QStringLiteral("请输入 1 到 %1 之间的整数！").arg(count);
    while (true) {
        const QString answer =
            m_ctx.services.dialogs->input(prompt, QStringLiteral("指定当前检索结果记录号"),
                                          QString())
                .trimmed();
        if (answer.isEmpty()) {
            m_ctx.message(QStringLiteral("“指定检索结果记录号”为空或已经取消！"),
                          dlg::Icon::Critical);
            return;
        }
        if (!NumberText::isNumber(answer) || answer.contains(QLatin1Char('.'))
            || answer.contains(QLatin1Char('-'))) {
            m_ctx.message(retry, dlg::Icon::Exclamation);
            continue;
        }
        if (answer.size() >= 9) {
            m_ctx.message(QStringLiteral("最多只允许输入8位整数字符！"), dlg::Icon::Exclamation);
            continue;
        }
        qint32 n = 0;
        if (!NumberText::toWhole(answer, &n, nullptr) || n > s.recCount || n < 1) {
            m_ctx.message(retry, dlg::Icon::Exclamation);
            continue;
        }
        gotoIndex(n);
        return;
    }
}

void ItemViewController::gotoIndex(int n)
{
    MainState& s = m_ctx.state;
    if (!s.rs || s.rs->isEmpty())
        return;
    m_ctx.search->finishCounting();
    BusyGuard busy(m_ctx.window.frmMain);
    s.rs->moveFirst();
    s.recNo = 1;
    s.rs->move(qint64(n) - 1);
    if (s.rs->eof() || s.rs->bof()) {
        s.rs->moveFirst();
        s.recNo = 1;
    } else {
        s.recNo = n;
    }
    showStatus();
    busy.release();
    showRow();
}
