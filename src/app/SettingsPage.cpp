/*
 * Builds the settings page as one frame with fixed pixel geometry and no layouts. The constructor
 * paints the frame in the window colour and then adds five areas in turn: the database path with
 * its backup, the administrator options, the category tree with its editing panels, the data
 * dictionary, and the version information. Each control that other code needs is stored in m_ui,
 * whose page member is this frame, so the struct that is handed out describes the whole page.
 * Nothing is connected here; the controllers attach behaviour to the controls they find in m_ui.
 */
#include "app/SettingsPage.h"

#include "common/AppInfo.h"
#include "common/ClickLabel.h"
#include "common/DragArea.h"
#include "common/FieldLook.h"
#include "controls/CommandButtonFactory.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// Height of the single-line fields, captions and options. The category rows are 28 apart, so rows
// of this height leave 4 pixels between them.
constexpr int RowHeight = 24;

// Group boxes are placed absolutely within their parent. Their rectangle includes the title line,
// which is why their contents start at about y 20.
QGroupBox* makePanel(const QString& name, const QString& title, const QRect& geometry,
                     QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    return box;
}

// The button comes from CommandButtonFactory given only its object name; this helper adds nothing
// but the geometry.
QAbstractButton* makeButton(const QString& name, const QRect& geometry, QWidget* parent)
{
    QAbstractButton* b = CommandButtonFactory::create(name, parent);
    b->setGeometry(geometry);
    return b;
}

} // namespace

SettingsPage::SettingsPage(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture2"));
    // Both the page frame and the busy image are passed to DragArea::mark; the other controls are
    // not.
    DragArea::mark(this);
    // PageController takes a non-null page as the sign that the settings page has been built, so
    // this pointer has to be set.
    m_ui.page = this;
    // Without autoFillBackground, the palette's Window colour set below would not be painted on
    // the frame.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppInfo::windowColor());
    setPalette(pal);
    // The panels do not depend on one another. Their call order sets only the creation order, and
    // with it Qt's default tab order.
    buildDatabasePanel();
    buildAdminPanel();
    buildCategoryPanels();
    buildDictionaryPanel();
    buildVersionPanel();
}

void SettingsPage::buildDatabasePanel()
{
    QGroupBox* panel =
        makePanel(QStringLiteral("Frame3"), QStringLiteral("藏品数据库地址设置与数据库备份"),
                  QRect(0, 0, 500, 60), this);
    auto* pathCaption = new QLabel(QStringLiteral("当前数据库地址："), panel);
    pathCaption->setObjectName(QStringLiteral("Label30"));
    pathCaption->setGeometry(10, 26, 98, RowHeight);
    m_ui.databasePathEdit = new QLineEdit(panel);
    m_ui.databasePathEdit->setObjectName(QStringLiteral("Text17"));
    // Read-only, so the path cannot be typed here; it can only be set from code.
    m_ui.databasePathEdit->setReadOnly(true);
    m_ui.databasePathEdit->setGeometry(108, 26, 246, RowHeight);
    FieldLook::setBase(m_ui.databasePathEdit, AppInfo::fieldColor());
    pathCaption->setBuddy(m_ui.databasePathEdit);
    m_ui.changeDatabaseButton =
        makeButton(QStringLiteral("XPButton14"), QRect(360, 25, 64, 26), panel);
    m_ui.backupButton = makeButton(QStringLiteral("XPButton15"), QRect(428, 25, 64, 26), panel);
    m_ui.busyImage = new QLabel(panel);
    m_ui.busyImage->setObjectName(QStringLiteral("Picture6"));
    DragArea::mark(m_ui.busyImage);
    m_ui.busyImage->setPixmap(QIcon(QStringLiteral(":/icons/busy.svg")).pixmap(20, 20));
    // Sits in the group box's top-right corner, over the title line, and starts hidden.
    m_ui.busyImage->setGeometry(470, 2, 22, 22);
    m_ui.busyImage->hide();
    m_ui.backupProgress = new QProgressBar(panel);
    m_ui.backupProgress->setObjectName(QStringLiteral("BackupProgress"));
    m_ui.backupProgress->setAccessibleName(QStringLiteral("备份进度"));
    // Covers the same band as the path caption and field (x 10 to 492, y 26). Being created after
    // them, it is drawn on top when shown and starts hidden.
    m_ui.backupProgress->setGeometry(10, 26, 482, RowHeight);
    m_ui.backupProgress->setAlignment(Qt::AlignCenter);
    // The window is disabled while a backup copies; its progress stays readable.
    QPalette progressPalette = m_ui.backupProgress->palette();
    // Copies every Active colour into the Disabled group, so the bar is not greyed out when its
    // window is disabled.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        progressPalette.setColor(QPalette::Disabled, r, progressPalette.color(QPalette::Active, r));
    }
    m_ui.backupProgress->setPalette(progressPalette);
    m_ui.backupProgress->hide();
}

void SettingsPage::buildAdminPanel()
{
    QGroupBox* panel = makePanel(QStringLiteral("Frame4"), QStringLiteral("管理员设置选项"),
                                 QRect(506, 0, 268, 60), this);
    m_ui.passwordButton = makeButton(QStringLiteral("XPButton12"), QRect(8, 25, 152, 26), panel);
    m_ui.loginAtStartCheck = new QCheckBox(QStringLiteral("系统启动时显示管理员登录提示"), panel);
    m_ui.loginAtStartCheck->setObjectName(QStringLiteral("Check1"));
    // At 102 pixels wide, the caption is set again with a line break so it fits on two lines. The
    // accessible name keeps the unbroken text.
    m_ui.loginAtStartCheck->setGeometry(164, 22, 102, 32);
    m_ui.loginAtStartCheck->setStyleSheet(QStringLiteral("QCheckBox { font-size: 8pt; }"));
    m_ui.loginAtStartCheck->setText(QStringLiteral("系统启动时显示\n管理员登录提示"));
    m_ui.loginAtStartCheck->setAccessibleName(QStringLiteral("系统启动时显示管理员登录提示"));
}

void SettingsPage::buildCategoryPanels()
{
    auto* treeTitle = new QLabel(QStringLiteral("藏品分类结构："), this);
    treeTitle->setObjectName(QStringLiteral("Label34"));
    treeTitle->setGeometry(2, 64, 200, 20);
    m_ui.categoryTree = new QTreeWidget(this);
    m_ui.categoryTree->setObjectName(QStringLiteral("TreeView1"));
    m_ui.categoryTree->setToolTip(QStringLiteral("藏品分类结构树状图"));
    m_ui.categoryTree->setAccessibleName(QStringLiteral("藏品分类结构树状图"));
    m_ui.categoryTree->setGeometry(0, 86, 224, 381);
    m_ui.categoryTree->setHeaderHidden(true);
    m_ui.categoryTree->setIconSize(QSize(16, 16));
    // Only clicking an already selected item, or the edit key, starts in-place renaming, as the
    // rename hint describes. A double-click does not start editing.
    m_ui.categoryTree->setEditTriggers(QAbstractItemView::SelectedClicked |
                                       QAbstractItemView::EditKeyPressed);
    FieldLook::setBase(m_ui.categoryTree, QColor(255, 255, 255));
    treeTitle->setBuddy(m_ui.categoryTree);

    QGroupBox* add = makePanel(QStringLiteral("Frame5"), QStringLiteral("添加新的藏品分类"),
                               QRect(230, 64, 270, 126), this);
    // Levels 1 to 3 are stored at indexes 1 to 3 of levelOptions and levelNameEdits, so index 0 is
    // never set here. The rows fall at y 20, 48 and 76.
    for (int n = 1; n <= 3; ++n) {
        const int y = 20 + (n - 1) * 28;
        auto* option = new QRadioButton(QStringLiteral("添加 %1 级分类").arg(n), add);
        option->setObjectName(QStringLiteral("Option1_%1").arg(n));
        // With auto-exclusion off, checking one level option does not uncheck the others by
        // itself.
        option->setAutoExclusive(false);
        option->setGeometry(8, y, 104, RowHeight);
        auto* box = new QLineEdit(add);
        box->setObjectName(QStringLiteral("TextAddfl_%1").arg(n));
        box->setGeometry(114, y, 148, RowHeight);
        box->setAccessibleName(QStringLiteral("%1级分类名称").arg(n));
        m_ui.levelOptions[n] = option;
        m_ui.levelNameEdits[n] = box;
    }
    // Fourth row: y = 20 + 3 × 28 − 4 = 100, aligned with the name boxes at x 114. Its 24-pixel
    // height ends at 124, inside the panel's 126.
    m_ui.addCategoryButton =
        makeButton(QStringLiteral("XPButton13"), QRect(114, 20 + 3 * 28 - 4, 148, 24), add);

    QGroupBox* rename = makePanel(QStringLiteral("Frame6"), QStringLiteral("修改藏品分类名称"),
                                  QRect(230, 192, 270, 66), this);
    m_ui.renameHintLabel = new ClickLabel(
        QStringLiteral("操作方法：在分类结构图中选中要修改的分类，单击分类名即可进入编辑模式。"),
        rename);
    m_ui.renameHintLabel->setObjectName(QStringLiteral("Label33"));
    m_ui.renameHintLabel->setWordWrap(true);
    m_ui.renameHintLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ui.renameHintLabel->setGeometry(10, 20, 252, 40);

    QGroupBox* remove = makePanel(QStringLiteral("Frame7"), QStringLiteral("删除某个藏品分类"),
                                  QRect(230, 262, 270, 56), this);
    m_ui.deleteCategoryButton =
        makeButton(QStringLiteral("XPButton16"), QRect(10, 22, 250, 26), remove);

    QGroupBox* order =
        makePanel(QStringLiteral("FrameOrder"), QStringLiteral("设置同级分类排列顺序"),
                  QRect(230, 322, 270, 56), this);
    // The two order buttons split the row, covering x 10 to 132 and x 138 to 260.
    m_ui.moveCategoryButtons[0] =
        makeButton(QStringLiteral("XPButton17_0"), QRect(10, 22, 122, 26), order);
    m_ui.moveCategoryButtons[1] =
        makeButton(QStringLiteral("XPButton17_1"), QRect(138, 22, 122, 26), order);

    // Carries its caption only; it has no function yet.
    makePanel(QStringLiteral("FrameRelation"), QStringLiteral("设置藏品分类从属关系（暂未开通）"),
              QRect(230, 382, 270, 85), this);
}

void SettingsPage::buildDictionaryPanel()
{
    QGroupBox* panel = makePanel(QStringLiteral("Frame8"), QStringLiteral("藏品数据词典设置"),
                                 QRect(506, 64, 268, 322), this);
    m_ui.dictionaryFieldList = new QListWidget(panel);
    m_ui.dictionaryFieldList->setObjectName(QStringLiteral("List2"));
    m_ui.dictionaryFieldList->setAccessibleName(QStringLiteral("词典字段"));
    m_ui.dictionaryFieldList->setGeometry(8, 22, 100, 186);
    m_ui.dictionaryFieldList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ui.dictionaryWordsEdit = new QPlainTextEdit(panel);
    m_ui.dictionaryWordsEdit->setObjectName(QStringLiteral("Text18"));
    m_ui.dictionaryWordsEdit->setAccessibleName(QStringLiteral("词典内容"));
    m_ui.dictionaryWordsEdit->setGeometry(112, 22, 148, 186);
    FieldLook::setBase(m_ui.dictionaryFieldList, AppInfo::fieldColor());
    // Unlocked once a field is chosen in List2.
    FieldLook::lock(m_ui.dictionaryWordsEdit, true, AppInfo::fieldColor());
    m_ui.saveDictionaryButton =
        makeButton(QStringLiteral("XPButton18"), QRect(8, 212, 252, 26), panel);
    m_ui.dictionaryHintLabel = new QLabel(
        QStringLiteral("选择字段，在词典内容中输入一些常用和专用的字符词组等，每个词组之间用回车键"
                       "换行隔开，然后确定保存。在添加或修改藏品数据时可通过按“F5”键调用。"),
        panel);
    m_ui.dictionaryHintLabel->setObjectName(QStringLiteral("Label37"));
    m_ui.dictionaryHintLabel->setWordWrap(true);
    m_ui.dictionaryHintLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ui.dictionaryHintLabel->setGeometry(10, 244, 250, 74);
    // Only WindowText changes, so the hint text is drawn in brown while the surrounding group box
    // keeps its own look.
    QPalette pal = m_ui.dictionaryHintLabel->palette();
    pal.setColor(QPalette::WindowText, QColor(110, 80, 50));
    m_ui.dictionaryHintLabel->setPalette(pal);
}

void SettingsPage::buildVersionPanel()
{
    m_ui.versionPanel = makePanel(QStringLiteral("Frame9"), QStringLiteral("软件版本信息"),
                                  QRect(506, 390, 268, 77), this);
    // Mouse tracking on the panel, the version label and the home image delivers mouse moves
    // without a button held; PageController turns the version text blue on those hovers.
    m_ui.versionPanel->setMouseTracking(true);
    // This label, the version label and the home image are stored in m_ui, and PageController
    // connects their clicks to the brand and product pages.
    m_ui.brandImage = new ClickLabel(QString(), m_ui.versionPanel);
    m_ui.brandImage->setObjectName(QStringLiteral("Image9"));
    m_ui.brandImage->setToolTip(QStringLiteral("岫澜收藏"));
    m_ui.brandImage->setPixmap(QIcon(QStringLiteral(":/icons/brand.svg")).pixmap(40, 40));
    m_ui.brandImage->setGeometry(8, 24, 44, 44);
    // Created with no text; the version text is not set on this page.
    m_ui.versionLabel = new ClickLabel(QString(), m_ui.versionPanel);
    m_ui.versionLabel->setObjectName(QStringLiteral("Label38"));
    m_ui.versionLabel->setGeometry(56, 24, 176, 44);
    m_ui.versionLabel->setWordWrap(true);
    m_ui.versionLabel->setMouseTracking(true);
    m_ui.homePageImage = new ClickLabel(QString(), m_ui.versionPanel);
    m_ui.homePageImage->setObjectName(QStringLiteral("Image8"));
    m_ui.homePageImage->setToolTip(QStringLiteral("软件官方主页"));
    m_ui.homePageImage->setPixmap(QIcon(QStringLiteral(":/icons/home.svg")).pixmap(22, 22));
    m_ui.homePageImage->setGeometry(238, 34, 24, 24);
    m_ui.homePageImage->setMouseTracking(true);
}
