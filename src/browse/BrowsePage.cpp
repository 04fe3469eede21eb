#include "browse/BrowsePage.h"

#include "common/AppInfo.h"
#include "common/ClickLabel.h"
#include "controls/CommandButtonFactory.h"
#include "store/FieldTable.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

constexpr int RowHeight = 24;
constexpr int FieldsHeight = 334;

QFrame* makeFrame(const QString& name, const QRect& geometry, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(geometry);
    return frame;
}

QLabel* makeLabel(const QString& name, const QString& text, const QRect& geometry, QWidget* parent,
                  Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(align);
    return label;
}

ClickLabel* makeShortcut(const QString& name, const QString& text, const QString& tip,
                         const QRect& geometry, QWidget* parent)
{
    auto* label = new ClickLabel(text, parent);
    label->setObjectName(name);
    label->setToolTip(tip);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QComboBox* makeCombo(const QString& name, const QRect& geometry, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setGeometry(geometry);
    combo->setMaxVisibleItems(20);
    return combo;
}

QLineEdit* makeField(const QString& name, const QRect& geometry, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    return edit;
}

// A captioned field: the label is the field's buddy, so it names the field.
QLineEdit* makeLabelledField(const QString& labelName, const QString& caption,
                             const QString& fieldName, int x, int y, int labelWidth, int fieldWidth,
                             QWidget* parent)
{
    QLabel* label = makeLabel(labelName, caption, QRect(x, y, labelWidth, RowHeight), parent);
    QLineEdit* field =
        makeField(fieldName, QRect(x + labelWidth + 2, y, fieldWidth, RowHeight), parent);
    label->setBuddy(field);
    QString name = caption;
    name.chop(1); // without the colon
    field->setAccessibleName(name);
    return field;
}

} // namespace

BrowsePage::BrowsePage(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture1"));
    m_ui.picture1 = this;
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppInfo::windowColor());
    setPalette(pal);
    buildSearchBar();
    buildItemFields();
    buildAttachments();
    buildStatusAndCommands();
}

void BrowsePage::buildSearchBar()
{
    QFrame* bar = makeFrame(QStringLiteral("Frame0"), QRect(0, 0, 774, 66), this);
    const int row1 = 7;
    const int row2 = 35;

    m_ui.search.label1 =
        makeShortcut(QStringLiteral("Label1"), QStringLiteral("选择分类："),
                     QStringLiteral("选择所有分类"), QRect(6, row1, 70, RowHeight), bar);
    m_ui.search.combo1 = makeCombo(QStringLiteral("Combo1"), QRect(78, row1, 150, RowHeight), bar);
    m_ui.search.combo2 = makeCombo(QStringLiteral("Combo2"), QRect(232, row1, 150, RowHeight), bar);
    m_ui.search.combo3 = makeCombo(QStringLiteral("Combo3"), QRect(386, row1, 150, RowHeight), bar);
    m_ui.search.label1->setBuddy(m_ui.search.combo1);
    m_ui.search.combo1->setAccessibleName(QStringLiteral("选择分类：1级分类"));
    m_ui.search.combo2->setAccessibleName(QStringLiteral("选择分类：2级分类"));
    m_ui.search.combo3->setAccessibleName(QStringLiteral("选择分类：3级分类"));

    m_ui.search.label32 =
        makeShortcut(QStringLiteral("Label32"), QStringLiteral("排序："),
                     QStringLiteral("选择排序方式"), QRect(546, row1, 44, RowHeight), bar);
    m_ui.search.combo5 = makeCombo(QStringLiteral("Combo5"), QRect(592, row1, 174, RowHeight), bar);
    m_ui.search.label32->setBuddy(m_ui.search.combo5);
    m_ui.search.combo5->setAccessibleName(QStringLiteral("排序"));

    m_ui.search.label5 =
        makeShortcut(QStringLiteral("Label5"), QStringLiteral("可选字段："),
                     QStringLiteral("不使用可选字段"), QRect(6, row2, 70, RowHeight), bar);
    m_ui.search.combo4 = makeCombo(QStringLiteral("Combo4"), QRect(78, row2, 150, RowHeight), bar);
    m_ui.search.label5->setBuddy(m_ui.search.combo4);
    m_ui.search.combo4->setAccessibleName(QStringLiteral("可选字段"));

    m_ui.search.label6 =
        makeShortcut(QStringLiteral("Label6"), QStringLiteral("包含："),
                     QStringLiteral("清空关键字"), QRect(232, row2, 44, RowHeight), bar);
    m_ui.search.text0 = makeField(QStringLiteral("Text0"), QRect(278, row2, 258, RowHeight), bar);
    m_ui.search.text0->setText(QStringLiteral("无关键字"));
    // No short field holds more; a longer keyword only makes the contains
    // comparison slow.
    m_ui.search.text0->setMaxLength(FieldTable::MaxTextLength);
    m_ui.search.label6->setBuddy(m_ui.search.text0);
    m_ui.search.text0->setAccessibleName(QStringLiteral("包含"));

    m_ui.commands.xpButton99 = CommandButtonFactory::create(QStringLiteral("XPButton99"), bar);
    m_ui.commands.xpButton99->setGeometry(592, row2 - 1, 174, RowHeight + 2);
}

void BrowsePage::buildItemFields()
{
    QFrame* frame = makeFrame(QStringLiteral("Frame1"), QRect(0, 70, 478, FieldsHeight), this);
    const int lw = 84;  // label width
    const int fw = 132; // field width, left column
    const int x2 = 230; // right column
    const int fw2 = 152;
    int y = 8;
    const int step = 27;

    m_ui.item.text1 = makeLabelledField(QStringLiteral("Label12"), QStringLiteral("数据库ID："),
                                        QStringLiteral("Text1"), 4, y, lw, fw, frame);
    m_ui.item.textsl = makeLabelledField(QStringLiteral("Label31"), QStringLiteral("藏品数量："),
                                         QStringLiteral("Textsl"), x2, y, lw, fw2, frame);
    y += step;
    m_ui.item.text2 = makeLabelledField(QStringLiteral("Label13"), QStringLiteral("藏品名称："),
                                        QStringLiteral("Text2"), 4, y, lw, 352, frame);
    m_ui.item.image7 = new ClickLabel(QString(), frame);
    m_ui.item.image7->setObjectName(QStringLiteral("Image7"));
    m_ui.item.image7->setGeometry(446, y + 2, 20, 20);
    m_ui.item.image7->setPixmap(QIcon(QStringLiteral(":/icons/websearch.svg")).pixmap(18, 18));
    m_ui.item.image7->setAlignment(Qt::AlignCenter);
    y += step;
    m_ui.item.text3 = makeLabelledField(QStringLiteral("Label14"), QStringLiteral("自定义编号："),
                                        QStringLiteral("Text3"), 4, y, lw, fw, frame);
    m_ui.item.text4 = makeLabelledField(QStringLiteral("Label15"), QStringLiteral("藏品状态："),
                                        QStringLiteral("Text4"), x2, y, lw, fw2, frame);
    y += step;
    m_ui.item.text5 = makeLabelledField(QStringLiteral("Label16"), QStringLiteral("国别年代："),
                                        QStringLiteral("Text5"), 4, y, lw, fw, frame);
    m_ui.item.text6 = makeLabelledField(QStringLiteral("Label17"), QStringLiteral("品相等级："),
                                        QStringLiteral("Text6"), x2, y, lw, fw2, frame);
    y += step;
    m_ui.item.text7 = makeLabelledField(QStringLiteral("Label18"), QStringLiteral("材质："),
                                        QStringLiteral("Text7"), 4, y, lw, fw, frame);
    m_ui.item.text8 = makeLabelledField(QStringLiteral("Label19"), QStringLiteral("尺寸："),
                                        QStringLiteral("Text8"), x2, y, lw, fw2, frame);
    y += step;
    m_ui.item.text9 = makeLabelledField(QStringLiteral("Label20"), QStringLiteral("重量："),
                                        QStringLiteral("Text9"), 4, y, lw, fw, frame);
    m_ui.item.text10 = makeLabelledField(QStringLiteral("Label21"), QStringLiteral("估计价值："),
                                         QStringLiteral("Text10"), x2, y, lw, fw2, frame);
    y += step;
    m_ui.item.text14 = makeLabelledField(QStringLiteral("Label27"), QStringLiteral("所属分类："),
                                         QStringLiteral("Text14"), 4, y, lw, 122, frame);
    m_ui.item.text15 = makeField(QStringLiteral("Text15"), QRect(216, y, 122, RowHeight), frame);
    m_ui.item.text16 = makeField(QStringLiteral("Text16"), QRect(342, y, 124, RowHeight), frame);
    m_ui.item.text14->setAccessibleName(QStringLiteral("所属分类：1级分类"));
    m_ui.item.text15->setAccessibleName(QStringLiteral("所属分类：2级分类"));
    m_ui.item.text16->setAccessibleName(QStringLiteral("所属分类：3级分类"));
    y += step;
    m_ui.item.text12 =
        makeLabelledField(QStringLiteral("Label23"), QStringLiteral("数据添加日期："),
                          QStringLiteral("Text12"), 4, y, lw, fw, frame);
    m_ui.item.text13 =
        makeLabelledField(QStringLiteral("Label24"), QStringLiteral("数据更新日期："),
                          QStringLiteral("Text13"), x2, y, lw, fw2, frame);
    y += step;
    QLabel* label22 = makeLabel(QStringLiteral("Label22"), QStringLiteral("藏品详细描述备注等："),
                                QRect(8, y, 200, 20), frame, Qt::AlignLeft | Qt::AlignVCenter);
    y += 21;
    m_ui.item.text11 = new QPlainTextEdit(frame);
    m_ui.item.text11->setObjectName(QStringLiteral("Text11"));
    m_ui.item.text11->setGeometry(8, y, 458, FieldsHeight - y - 8);
    m_ui.item.text11->setAccessibleName(QStringLiteral("藏品详细描述备注等"));
    label22->setBuddy(m_ui.item.text11);
}

void BrowsePage::buildAttachments()
{
    QFrame* frame = makeFrame(QStringLiteral("Frame2"), QRect(484, 70, 290, 362), this);
    QLabel* label25 = makeLabel(QStringLiteral("Label25"), QStringLiteral("藏品附件："),
                                QRect(8, 6, 120, 20), frame, Qt::AlignLeft | Qt::AlignVCenter);

    m_ui.attach.image1 = new ClickLabel(QString(), frame);
    m_ui.attach.image1->setObjectName(QStringLiteral("Image1"));
    m_ui.attach.image1->setToolTip(QStringLiteral("添加附件"));
    m_ui.attach.image1->setGeometry(238, 6, 20, 20);
    m_ui.attach.image1->setPixmap(QIcon(QStringLiteral(":/icons/attach-add.svg")).pixmap(18, 18));
    m_ui.attach.image2 = new ClickLabel(QString(), frame);
    m_ui.attach.image2->setObjectName(QStringLiteral("Image2"));
    m_ui.attach.image2->setToolTip(QStringLiteral("删除附件"));
    m_ui.attach.image2->setGeometry(262, 6, 20, 20);
    m_ui.attach.image2->setPixmap(
        QIcon(QStringLiteral(":/icons/attach-remove.svg")).pixmap(18, 18));

    m_ui.attach.picture0 = new QFrame(frame);
    m_ui.attach.picture0->setObjectName(QStringLiteral("Picture0"));
    m_ui.attach.picture0->setFrameShape(QFrame::Box);
    m_ui.attach.picture0->setGeometry(8, 30, 274, 206);
    m_ui.attach.picture0->setAutoFillBackground(true);
    m_ui.attach.image0 = new QLabel(m_ui.attach.picture0);
    m_ui.attach.image0->setObjectName(QStringLiteral("Image0"));
    m_ui.attach.image0->setToolTip(QStringLiteral("双击可打开附件文件"));
    m_ui.attach.image0->setScaledContents(true);
    m_ui.attach.image0->hide();

    m_ui.attach.list1 = new QListWidget(frame);
    m_ui.attach.list1->setObjectName(QStringLiteral("List1"));
    m_ui.attach.list1->setGeometry(8, 242, 274, 82);
    m_ui.attach.list1->setToolTip(QStringLiteral("附件列表"));
    m_ui.attach.list1->setAccessibleName(QStringLiteral("藏品附件"));
    label25->setBuddy(m_ui.attach.list1);

    m_ui.commands.xpButton77 = CommandButtonFactory::create(QStringLiteral("XPButton77"), frame);
    m_ui.commands.xpButton77->setGeometry(8, 330, 134, 24);
    m_ui.commands.xpButton88 = CommandButtonFactory::create(QStringLiteral("XPButton88"), frame);
    m_ui.commands.xpButton88->setGeometry(148, 330, 134, 24);

    m_ui.attach.image6 = new QLabel(frame);
    m_ui.attach.image6->setObjectName(QStringLiteral("Image6"));
    m_ui.attach.image6->setGeometry(129, 117, 32, 32);
    m_ui.attach.image6->hide();
}

void BrowsePage::buildStatusAndCommands()
{
    // The status line under the item fields, the commands in a row below.
    const int y = 70 + FieldsHeight + 4;
    auto status = [this, y](const QString& name, const QString& text, int x, int w) {
        return makeLabel(name, text, QRect(x, y, w, RowHeight), this, Qt::AlignCenter);
    };
    m_ui.status.label7 = status(QStringLiteral("Label7"), QStringLiteral("共有"), 4, 26);
    m_ui.status.label8 = status(QStringLiteral("Label8"), QStringLiteral("-"), 30, 64);
    m_ui.status.label9 =
        status(QStringLiteral("Label9"), QStringLiteral("个符合要求的记录，当前是第"), 94, 160);
    m_ui.status.label10 = status(QStringLiteral("Label10"), QStringLiteral("-"), 254, 64);
    m_ui.status.label26 = status(QStringLiteral("Label26"), QStringLiteral("个"), 318, 14);
    for (QLabel* number : {m_ui.status.label8, m_ui.status.label10}) {
        QFont bold = number->font();
        bold.setBold(true);
        number->setFont(bold);
        number->setStyleSheet(QStringLiteral("color: rgb(160, 40, 20);"));
    }

    const QStringList names = {QStringLiteral("XPButton1"), QStringLiteral("XPButton2"),
                               QStringLiteral("XPButton3"), QStringLiteral("XPButton4"),
                               QStringLiteral("XPButton5"), QStringLiteral("XPButton6"),
                               QStringLiteral("XPButton7"), QStringLiteral("XPButton8")};
    QList<QAbstractButton*> buttons;
    const int width = 84;
    const int top = 438;
    int x = 774 - int(names.size()) * (width + 4) - 12;
    for (const QString& name : names) {
        QAbstractButton* b = CommandButtonFactory::create(name, this);
        b->setGeometry(x, top - 1, width, RowHeight + 2);
        x += width + 4;
        if (name == QLatin1String("XPButton3"))
            x += 12; // a gap between stepping and editing
        buttons.append(b);
    }
    m_ui.commands.xpButton1 = buttons[0];
    m_ui.commands.xpButton2 = buttons[1];
    m_ui.commands.xpButton3 = buttons[2];
    m_ui.commands.xpButton4 = buttons[3];
    m_ui.commands.xpButton5 = buttons[4];
    m_ui.commands.xpButton6 = buttons[5];
    m_ui.commands.xpButton7 = buttons[6];
    m_ui.commands.xpButton8 = buttons[7];
}
