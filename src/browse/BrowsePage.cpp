/*
 * Builds the browse page at fixed pixel positions and records each control in m_ui, where the
 * controllers find them. The constructor builds the search bar, the item fields, the attachment
 * panel, then the status line and command row, and that creation order gives Qt's default tab
 * order. The item fields are laid out from the Placements table, with captions and accessible
 * names taken from FieldTable, so the table and FieldTable must agree on column names.
 */
#include "browse/BrowsePage.h"

#include "common/AppInfo.h"
#include "common/ClickLabel.h"
#include "common/DragArea.h"
#include "controls/CommandButtonFactory.h"
#include "store/model/FieldTable.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <iterator>

namespace {

// RowHeight is shared by combos, boxes, captions and buttons; FieldsHeight sizes the item frame
// and also fixes the description's height and the status line's y.
constexpr int RowHeight = 24;
constexpr int FieldsHeight = 334;

// A sunken styled panel, marked with DragArea::mark like the page itself.
QFrame* makeFrame(const QString& name, const QRect& geometry, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(geometry);
    DragArea::mark(frame);
    return frame;
}

// Right alignment by default, so a caption sits against the box to its right.
QLabel* makeLabel(const QString& name, const QString& text, const QRect& geometry, QWidget* parent,
                  Qt::Alignment align = Qt::AlignRight | Qt::AlignVCenter)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(align);
    return label;
}

// A clickable caption; its tooltip names the action its click performs.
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

// Where a field's box stands on the item panel; the list is in tab order.
struct Placement {
    // Must be a column that FieldTable::byColumn knows, since the lookup's result is dereferenced
    // unchecked.
    const char* column;
    const char* captionName; // nullptr: the box shares the caption before it
    const char* boxName;
    int x; // of the caption, or of the box without one
    // The row index, not a pixel value: y = FirstRow + row * RowStep, so row 3 gives 8 + 81 = 89.
    int row;
    int boxWidth;
};

// Each box starts CaptionWidth plus 2 to the right of its caption: a box in the Left column starts
// at 90, one in the Right column at 316.
constexpr int CaptionWidth = 84;
constexpr int Left = 4;
constexpr int Right = 230;
// The widths keep the columns apart: 90 + 132 = 222 stays short of Right (230), and 316 + 152 =
// 468 stays inside the 478-wide frame.
constexpr int LeftWidth = 132;
constexpr int RightWidth = 152;
constexpr int FirstRow = 8;
constexpr int RowStep = 27;
// The description caption sits at y = 8 + 8 * 27 = 224, and its text box starts at 245.
constexpr int DescriptionRow = 8;

// "f2" and "f3" share "f1"'s caption and are placed by absolute x: 90 to 212, 216 to 338 and 342
// to 466. The "name" box ends at 442, which leaves room for the web search icon at 446.
constexpr Placement Placements[] = {
    {"id", "Label12", "Text1", Left, 0, LeftWidth},
    {"sl", "Label31", "Textsl", Right, 0, RightWidth},
    {"name", "Label13", "Text2", Left, 1, 352},
    {"bh", "Label14", "Text3", Left, 2, LeftWidth},
    {"zt", "Label15", "Text4", Right, 2, RightWidth},
    {"gd", "Label16", "Text5", Left, 3, LeftWidth},
    {"pj", "Label17", "Text6", Right, 3, RightWidth},
    {"cz", "Label18", "Text7", Left, 4, LeftWidth},
    {"cc", "Label19", "Text8", Right, 4, RightWidth},
    {"zl", "Label20", "Text9", Left, 5, LeftWidth},
    {"jz", "Label21", "Text10", Right, 5, RightWidth},
    {"f1", "Label27", "Text14", Left, 6, 122},
    {"f2", nullptr, "Text15", 216, 6, 122},
    {"f3", nullptr, "Text16", 342, 6, 124},
    {"ad", "Label23", "Text12", Left, 7, LeftWidth},
    {"ud", "Label24", "Text13", Right, 7, RightWidth},
};

// The caption without its colon names the box; the three category boxes
// share one caption, so theirs add the level.
QString spokenName(const Field& field)
{
    // A category box is named by the shared caption plus its own shortName; other boxes use the
    // caption with its last character, the colon, chopped off.
    if (field.kind == Field::Kind::Category)
        return field.label + field.shortName;
    QString name = field.label;
    name.chop(1);
    return name;
}

} // namespace

BrowsePage::BrowsePage(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture1"));
    DragArea::mark(this);
    m_ui.page = this;
    // Filled with AppInfo's window colour, so the page paints its own background instead of
    // inheriting one.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppInfo::windowColor());
    setPalette(pal);
    // The order of these calls is the creation order of the widgets, and so the default tab order.
    buildSearchBar();
    buildItemFields();
    buildAttachments();
    buildStatusAndCommands();
}

void BrowsePage::buildSearchBar()
{
    // The search bar is 774 wide and 66 high; row1 and row2 put its two rows at y 7 and 35.
    QFrame* bar = makeFrame(QStringLiteral("Frame0"), QRect(0, 0, 774, 66), this);
    const int row1 = 7;
    const int row2 = 35;

    m_ui.search.allCategoriesLabel =
        makeShortcut(QStringLiteral("Label1"), QStringLiteral("选择分类："),
                     QStringLiteral("选择所有分类"), QRect(6, row1, 70, RowHeight), bar);
    m_ui.search.level1Combo =
        makeCombo(QStringLiteral("Combo1"), QRect(78, row1, 150, RowHeight), bar);
    m_ui.search.level2Combo =
        makeCombo(QStringLiteral("Combo2"), QRect(232, row1, 150, RowHeight), bar);
    m_ui.search.level3Combo =
        makeCombo(QStringLiteral("Combo3"), QRect(386, row1, 150, RowHeight), bar);
    // The buddy ties each shortcut caption to the control it names.
    m_ui.search.allCategoriesLabel->setBuddy(m_ui.search.level1Combo);
    m_ui.search.level1Combo->setAccessibleName(QStringLiteral("选择分类：1级分类"));
    m_ui.search.level2Combo->setAccessibleName(QStringLiteral("选择分类：2级分类"));
    m_ui.search.level3Combo->setAccessibleName(QStringLiteral("选择分类：3级分类"));

    m_ui.search.nextOrderLabel =
        makeShortcut(QStringLiteral("Label32"), QStringLiteral("排序："),
                     QStringLiteral("选择排序方式"), QRect(546, row1, 44, RowHeight), bar);
    m_ui.search.orderCombo =
        makeCombo(QStringLiteral("Combo5"), QRect(592, row1, 174, RowHeight), bar);
    m_ui.search.nextOrderLabel->setBuddy(m_ui.search.orderCombo);
    m_ui.search.orderCombo->setAccessibleName(QStringLiteral("排序"));

    m_ui.search.noFieldLabel =
        makeShortcut(QStringLiteral("Label5"), QStringLiteral("可选字段："),
                     QStringLiteral("不使用可选字段"), QRect(6, row2, 70, RowHeight), bar);
    m_ui.search.fieldCombo =
        makeCombo(QStringLiteral("Combo4"), QRect(78, row2, 150, RowHeight), bar);
    m_ui.search.noFieldLabel->setBuddy(m_ui.search.fieldCombo);
    m_ui.search.fieldCombo->setAccessibleName(QStringLiteral("可选字段"));

    m_ui.search.clearKeywordLabel =
        makeShortcut(QStringLiteral("Label6"), QStringLiteral("包含："),
                     QStringLiteral("清空关键字"), QRect(232, row2, 44, RowHeight), bar);
    m_ui.search.keywordEdit =
        makeField(QStringLiteral("Text0"), QRect(278, row2, 258, RowHeight), bar);
    m_ui.search.keywordEdit->setText(QStringLiteral("无关键字"));
    // No short field holds more; a longer keyword only makes the contains
    // comparison slow.
    m_ui.search.keywordEdit->setMaxLength(FieldTable::MaxTextLength);
    m_ui.search.clearKeywordLabel->setBuddy(m_ui.search.keywordEdit);
    m_ui.search.keywordEdit->setAccessibleName(QStringLiteral("包含"));

    m_ui.commands.searchButton = CommandButtonFactory::create(QStringLiteral("XPButton99"), bar);
    // One pixel higher and two taller than the combos, so its edges line up with theirs; the
    // command row below uses the same offset.
    m_ui.commands.searchButton->setGeometry(592, row2 - 1, 174, RowHeight + 2);
}

void BrowsePage::buildItemFields()
{
    ItemPanelUi& item = m_ui.item;
    item.frame = makeFrame(QStringLiteral("Frame1"), QRect(0, 70, 478, FieldsHeight), this);
    QFrame* frame = item.frame;

    // The Placements order is the tab order of the boxes.
    for (const Placement& place : Placements) {
        const Field& field = *FieldTable::byColumn(QLatin1String(place.column));
        const int y = FirstRow + place.row * RowStep;
        int x = place.x;
        QLabel* caption = nullptr;
        if (place.captionName) {
            // The caption is the box's buddy, so it names the box.
            caption = makeLabel(QLatin1String(place.captionName), field.label,
                                QRect(x, y, CaptionWidth, RowHeight), frame);
            // Without a caption the box starts at place.x itself.
            x += CaptionWidth + 2;
        }
        QLineEdit* box =
            makeField(QLatin1String(place.boxName), QRect(x, y, place.boxWidth, RowHeight), frame);
        if (caption)
            caption->setBuddy(box);
        box->setAccessibleName(spokenName(field));
        // The boxes are keyed by column, so controllers can look up any field's box without
        // knowing its widget name.
        item.boxes.insert(field.column, box);
        // The web search icon goes right of the "name" box, at y + 2, which centres its 20 pixels
        // in the 24-pixel row.
        if (field.column == QLatin1String("name")) {
            item.webSearchLabel = new ClickLabel(QString(), frame);
            item.webSearchLabel->setObjectName(QStringLiteral("Image7"));
            item.webSearchLabel->setGeometry(446, y + 2, 20, 20);
            item.webSearchLabel->setPixmap(
                QIcon(QStringLiteral(":/icons/websearch.svg")).pixmap(18, 18));
            item.webSearchLabel->setAlignment(Qt::AlignCenter);
        }
    }

    // Column "xx" gets a multi-line QPlainTextEdit with its caption above it, not a line box in
    // the Placements grid.
    const Field& description = *FieldTable::byColumn(QStringLiteral("xx"));
    const int y = FirstRow + DescriptionRow * RowStep;
    QLabel* caption = makeLabel(QStringLiteral("Label22"), description.label, QRect(8, y, 200, 20),
                                frame, Qt::AlignLeft | Qt::AlignVCenter);
    const int top = y + 21;
    item.descriptionEdit = new QPlainTextEdit(frame);
    item.descriptionEdit->setObjectName(QStringLiteral("Text11"));
    // Fills the frame's remaining height: 334 - 245 - 8 = 81.
    item.descriptionEdit->setGeometry(8, top, 458, FieldsHeight - top - 8);
    item.descriptionEdit->setAccessibleName(spokenName(description));
    caption->setBuddy(item.descriptionEdit);
    item.boxes.insert(description.column, item.descriptionEdit);

    // The lines are collected in FieldTable::fields() order; qobject_cast skips the plain-text
    // description and any column without a line box.
    for (const Field& field : FieldTable::fields()) {
        if (auto* line = qobject_cast<QLineEdit*>(item.box(field.column)))
            item.lines.append(line);
    }
    // Gives null for a column that has no QLineEdit box.
    auto line = [&item](const char* column) {
        return qobject_cast<QLineEdit*>(item.box(QLatin1String(column)));
    };
    item.idEdit = line("id");
    item.nameEdit = line("name");
    item.numberEdit = line("bh");
    item.quantityEdit = line("sl");
    item.statusEdit = line("zt");
    item.eraEdit = line("gd");
    item.conditionEdit = line("pj");
    item.materialEdit = line("cz");
    item.sizeEdit = line("cc");
    item.weightEdit = line("zl");
    item.valueEdit = line("jz");
    item.addedEdit = line("ad");
    item.updatedEdit = line("ud");
    item.level1Edit = line("f1");
    item.level2Edit = line("f2");
    item.level3Edit = line("f3");
}

void BrowsePage::buildAttachments()
{
    // 70 + 362 = 432, so the panel ends just above the command row at y 438.
    QFrame* frame = makeFrame(QStringLiteral("Frame2"), QRect(484, 70, 290, 362), this);
    const Field& attachments = *FieldTable::byColumn(QStringLiteral("fj"));
    QLabel* caption = makeLabel(QStringLiteral("Label25"), attachments.label, QRect(8, 6, 120, 20),
                                frame, Qt::AlignLeft | Qt::AlignVCenter);

    m_ui.attach.addAttachmentLabel = new ClickLabel(QString(), frame);
    m_ui.attach.addAttachmentLabel->setObjectName(QStringLiteral("Image1"));
    m_ui.attach.addAttachmentLabel->setToolTip(QStringLiteral("添加附件"));
    m_ui.attach.addAttachmentLabel->setGeometry(238, 6, 20, 20);
    m_ui.attach.addAttachmentLabel->setPixmap(
        QIcon(QStringLiteral(":/icons/attach-add.svg")).pixmap(18, 18));
    m_ui.attach.removeAttachmentLabel = new ClickLabel(QString(), frame);
    m_ui.attach.removeAttachmentLabel->setObjectName(QStringLiteral("Image2"));
    m_ui.attach.removeAttachmentLabel->setToolTip(QStringLiteral("删除附件"));
    m_ui.attach.removeAttachmentLabel->setGeometry(262, 6, 20, 20);
    m_ui.attach.removeAttachmentLabel->setPixmap(
        QIcon(QStringLiteral(":/icons/attach-remove.svg")).pixmap(18, 18));

    // The frame's contentsRect becomes the box that the controller fits previews into.
    m_ui.attach.previewFrame = new QFrame(frame);
    m_ui.attach.previewFrame->setObjectName(QStringLiteral("Picture0"));
    DragArea::mark(m_ui.attach.previewFrame);
    m_ui.attach.previewFrame->setFrameShape(QFrame::Box);
    m_ui.attach.previewFrame->setGeometry(8, 30, 274, 206);
    m_ui.attach.previewFrame->setAutoFillBackground(true);
    m_ui.attach.previewImage = new QLabel(m_ui.attach.previewFrame);
    m_ui.attach.previewImage->setObjectName(QStringLiteral("Image0"));
    m_ui.attach.previewImage->setToolTip(QStringLiteral("双击可打开附件文件"));
    // The label stretches its pixmap to whatever geometry the controller gives it.
    m_ui.attach.previewImage->setScaledContents(true);
    // Kept hidden until something is previewed.
    m_ui.attach.previewImage->hide();

    m_ui.attach.attachmentList = new QListWidget(frame);
    m_ui.attach.attachmentList->setObjectName(QStringLiteral("List1"));
    m_ui.attach.attachmentList->setGeometry(8, 242, 274, 82);
    m_ui.attach.attachmentList->setToolTip(QStringLiteral("附件列表"));
    m_ui.attach.attachmentList->setAccessibleName(spokenName(attachments));
    caption->setBuddy(m_ui.attach.attachmentList);

    m_ui.commands.previousAttachmentButton =
        CommandButtonFactory::create(QStringLiteral("XPButton77"), frame);
    m_ui.commands.previousAttachmentButton->setGeometry(8, 330, 134, 24);
    m_ui.commands.nextAttachmentButton =
        CommandButtonFactory::create(QStringLiteral("XPButton88"), frame);
    m_ui.commands.nextAttachmentButton->setGeometry(148, 330, 134, 24);

    m_ui.attach.busyImage = new QLabel(frame);
    m_ui.attach.busyImage->setObjectName(QStringLiteral("Image6"));
    m_ui.attach.busyImage->setGeometry(129, 117, 32, 32);
    // Created hidden; nothing on this page shows it.
    m_ui.attach.busyImage->hide();
}

void BrowsePage::buildStatusAndCommands()
{
    // The status line under the item fields, the commands in a row below.
    const int y = 70 + FieldsHeight + 4;
    auto status = [this, y](const QString& name, const QString& text, int x, int w) {
        return makeLabel(name, text, QRect(x, y, w, RowHeight), this, Qt::AlignCenter);
    };
    m_ui.status.countCaption = status(QStringLiteral("Label7"), QStringLiteral("共有"), 4, 26);
    m_ui.status.countLabel = status(QStringLiteral("Label8"), QStringLiteral("-"), 30, 64);
    m_ui.status.positionCaption =
        status(QStringLiteral("Label9"), QStringLiteral("个符合要求的记录，当前是第"), 94, 160);
    m_ui.status.positionLabel = status(QStringLiteral("Label10"), QStringLiteral("-"), 254, 64);
    m_ui.status.positionEndCaption =
        status(QStringLiteral("Label26"), QStringLiteral("个"), 318, 14);
    // Only the two numbers are bold and coloured; the captions around them stay plain.
    for (QLabel* number : {m_ui.status.countLabel, m_ui.status.positionLabel}) {
        QFont bold = number->font();
        bold.setBold(true);
        number->setFont(bold);
        number->setStyleSheet(QStringLiteral("color: rgb(160, 40, 20);"));
    }

    struct Command {
        const char* name;
        // A pointer to a CommandButtons member, so the loop can store each new button in its own
        // slot.
        QAbstractButton* CommandButtons::*button;
    };
    const Command row[] = {
        {"XPButton1", &CommandButtons::previousButton},
        {"XPButton2", &CommandButtons::goToButton},
        {"XPButton3", &CommandButtons::nextButton},
        {"XPButton4", &CommandButtons::addButton},
        {"XPButton5", &CommandButtons::modifyButton},
        {"XPButton6", &CommandButtons::deleteButton},
        {"XPButton7", &CommandButtons::saveButton},
        {"XPButton8", &CommandButtons::cancelButton},
    };
    const int width = 84;
    const int top = 438;
    // Eight buttons 88 apart, with 12 subtracted for the gap after the third: x starts at 774 -
    // 704 - 12 = 58, and the last button ends at 770.
    int x = 774 - int(std::size(row)) * (width + 4) - 12;
    for (const Command& command : row) {
        QAbstractButton* b = CommandButtonFactory::create(QLatin1String(command.name), this);
        b->setGeometry(x, top - 1, width, RowHeight + 2);
        x += width + 4;
        if (command.button == &CommandButtons::nextButton)
            x += 12; // a gap between stepping and editing
        // Stores the button through the member pointer into m_ui.commands.
        m_ui.commands.*command.button = b;
    }
}
