#include "app/SettingsPage.h"

#include "common/AppInfo.h"
#include "common/ClickLabel.h"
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

constexpr int RowHeight = 24;

QGroupBox* makePanel(const QString& name, const QString& title, const QRect& geometry,
                     QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    return box;
}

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
    m_ui.picture2 = this;
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppInfo::windowColor());
    setPalette(pal);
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
    auto* label30 = new QLabel(QStringLiteral("当前数据库地址："), panel);
    label30->setObjectName(QStringLiteral("Label30"));
    label30->setGeometry(10, 26, 98, RowHeight);
    m_ui.text17 = new QLineEdit(panel);
    m_ui.text17->setObjectName(QStringLiteral("Text17"));
    m_ui.text17->setReadOnly(true);
    m_ui.text17->setGeometry(108, 26, 246, RowHeight);
    FieldLook::setBase(m_ui.text17, AppInfo::fieldColor());
    label30->setBuddy(m_ui.text17);
    m_ui.xpButton14 = makeButton(QStringLiteral("XPButton14"), QRect(360, 25, 64, 26), panel);
    m_ui.xpButton15 = makeButton(QStringLiteral("XPButton15"), QRect(428, 25, 64, 26), panel);
    m_ui.picture6 = new QLabel(panel);
    m_ui.picture6->setObjectName(QStringLiteral("Picture6"));
    m_ui.picture6->setPixmap(QIcon(QStringLiteral(":/icons/busy.svg")).pixmap(20, 20));
    m_ui.picture6->setGeometry(470, 2, 22, 22);
    m_ui.picture6->hide();
    m_ui.backupProgress = new QProgressBar(panel);
    m_ui.backupProgress->setObjectName(QStringLiteral("BackupProgress"));
    m_ui.backupProgress->setAccessibleName(QStringLiteral("备份进度"));
    m_ui.backupProgress->setGeometry(10, 26, 482, RowHeight);
    m_ui.backupProgress->setAlignment(Qt::AlignCenter);
    // The window is disabled while a backup copies; its progress stays readable.
    QPalette progressPalette = m_ui.backupProgress->palette();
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
    m_ui.xpButton12 = makeButton(QStringLiteral("XPButton12"), QRect(8, 25, 152, 26), panel);
    m_ui.check1 = new QCheckBox(QStringLiteral("系统启动时显示管理员登录提示"), panel);
    m_ui.check1->setObjectName(QStringLiteral("Check1"));
    m_ui.check1->setGeometry(164, 22, 102, 32);
    m_ui.check1->setStyleSheet(QStringLiteral("QCheckBox { font-size: 8pt; }"));
    m_ui.check1->setText(QStringLiteral("系统启动时显示\n管理员登录提示"));
    m_ui.check1->setAccessibleName(QStringLiteral("系统启动时显示管理员登录提示"));
}

void SettingsPage::buildCategoryPanels()
{
    auto* treeTitle = new QLabel(QStringLiteral("藏品分类结构："), this);
    treeTitle->setObjectName(QStringLiteral("Label34"));
    treeTitle->setGeometry(2, 64, 200, 20);
    m_ui.treeView1 = new QTreeWidget(this);
    m_ui.treeView1->setObjectName(QStringLiteral("TreeView1"));
    m_ui.treeView1->setToolTip(QStringLiteral("藏品分类结构树状图"));
    m_ui.treeView1->setAccessibleName(QStringLiteral("藏品分类结构树状图"));
    m_ui.treeView1->setGeometry(0, 86, 224, 381);
    m_ui.treeView1->setHeaderHidden(true);
    m_ui.treeView1->setIconSize(QSize(16, 16));
    m_ui.treeView1->setEditTriggers(QAbstractItemView::SelectedClicked |
                                    QAbstractItemView::EditKeyPressed);
    FieldLook::setBase(m_ui.treeView1, QColor(255, 255, 255));
    treeTitle->setBuddy(m_ui.treeView1);

    QGroupBox* add = makePanel(QStringLiteral("Frame5"), QStringLiteral("添加新的藏品分类"),
                               QRect(230, 64, 270, 126), this);
    for (int n = 1; n <= 3; ++n) {
        const int y = 20 + (n - 1) * 28;
        auto* option = new QRadioButton(QStringLiteral("添加 %1 级分类").arg(n), add);
        option->setObjectName(QStringLiteral("Option1_%1").arg(n));
        option->setAutoExclusive(false);
        option->setGeometry(8, y, 104, RowHeight);
        auto* box = new QLineEdit(add);
        box->setObjectName(QStringLiteral("TextAddfl_%1").arg(n));
        box->setGeometry(114, y, 148, RowHeight);
        box->setAccessibleName(QStringLiteral("%1级分类名称").arg(n));
        m_ui.option1[n] = option;
        m_ui.textAddfl[n] = box;
    }
    m_ui.xpButton13 =
        makeButton(QStringLiteral("XPButton13"), QRect(114, 20 + 3 * 28 - 4, 148, 24), add);

    QGroupBox* rename = makePanel(QStringLiteral("Frame6"), QStringLiteral("修改藏品分类名称"),
                                  QRect(230, 192, 270, 66), this);
    m_ui.label33 = new ClickLabel(
        QStringLiteral("操作方法：在分类结构图中选中要修改的分类，单击分类名即可进入编辑模式。"),
        rename);
    m_ui.label33->setObjectName(QStringLiteral("Label33"));
    m_ui.label33->setWordWrap(true);
    m_ui.label33->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ui.label33->setGeometry(10, 20, 252, 40);

    QGroupBox* remove = makePanel(QStringLiteral("Frame7"), QStringLiteral("删除某个藏品分类"),
                                  QRect(230, 262, 270, 56), this);
    m_ui.xpButton16 = makeButton(QStringLiteral("XPButton16"), QRect(10, 22, 250, 26), remove);

    QGroupBox* order =
        makePanel(QStringLiteral("FrameOrder"), QStringLiteral("设置同级分类排列顺序"),
                  QRect(230, 322, 270, 56), this);
    m_ui.xpButton17[0] = makeButton(QStringLiteral("XPButton17_0"), QRect(10, 22, 122, 26), order);
    m_ui.xpButton17[1] = makeButton(QStringLiteral("XPButton17_1"), QRect(138, 22, 122, 26), order);

    // Carries its caption only; it has no function yet.
    makePanel(QStringLiteral("FrameRelation"), QStringLiteral("设置藏品分类从属关系（暂未开通）"),
              QRect(230, 382, 270, 85), this);
}

void SettingsPage::buildDictionaryPanel()
{
    QGroupBox* panel = makePanel(QStringLiteral("Frame8"), QStringLiteral("藏品数据词典设置"),
                                 QRect(506, 64, 268, 322), this);
    m_ui.list2 = new QListWidget(panel);
    m_ui.list2->setObjectName(QStringLiteral("List2"));
    m_ui.list2->setAccessibleName(QStringLiteral("词典字段"));
    m_ui.list2->setGeometry(8, 22, 100, 186);
    m_ui.list2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ui.text18 = new QPlainTextEdit(panel);
    m_ui.text18->setObjectName(QStringLiteral("Text18"));
    m_ui.text18->setAccessibleName(QStringLiteral("词典内容"));
    m_ui.text18->setGeometry(112, 22, 148, 186);
    FieldLook::setBase(m_ui.list2, AppInfo::fieldColor());
    // Unlocked once a field is chosen in List2.
    FieldLook::lock(m_ui.text18, true, AppInfo::fieldColor());
    m_ui.xpButton18 = makeButton(QStringLiteral("XPButton18"), QRect(8, 212, 252, 26), panel);
    m_ui.label37 = new QLabel(
        QStringLiteral("选择字段，在词典内容中输入一些常用和专用的字符词组等，每个词组之间用回车键"
                       "换行隔开，然后确定保存。在添加或修改藏品数据时可通过按“F5”键调用。"),
        panel);
    m_ui.label37->setObjectName(QStringLiteral("Label37"));
    m_ui.label37->setWordWrap(true);
    m_ui.label37->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ui.label37->setGeometry(10, 244, 250, 74);
    QPalette pal = m_ui.label37->palette();
    pal.setColor(QPalette::WindowText, QColor(110, 80, 50));
    m_ui.label37->setPalette(pal);
}

void SettingsPage::buildVersionPanel()
{
    m_ui.frame9 = makePanel(QStringLiteral("Frame9"), QStringLiteral("软件版本信息"),
                            QRect(506, 390, 268, 77), this);
    m_ui.frame9->setMouseTracking(true);
    m_ui.image9 = new ClickLabel(QString(), m_ui.frame9);
    m_ui.image9->setObjectName(QStringLiteral("Image9"));
    m_ui.image9->setToolTip(QStringLiteral("岫澜收藏"));
    m_ui.image9->setPixmap(QIcon(QStringLiteral(":/icons/brand.svg")).pixmap(40, 40));
    m_ui.image9->setGeometry(8, 24, 44, 44);
    m_ui.label38 = new ClickLabel(QString(), m_ui.frame9);
    m_ui.label38->setObjectName(QStringLiteral("Label38"));
    m_ui.label38->setGeometry(56, 24, 176, 44);
    m_ui.label38->setWordWrap(true);
    m_ui.label38->setMouseTracking(true);
    m_ui.image8 = new ClickLabel(QString(), m_ui.frame9);
    m_ui.image8->setObjectName(QStringLiteral("Image8"));
    m_ui.image8->setToolTip(QStringLiteral("软件官方主页"));
    m_ui.image8->setPixmap(QIcon(QStringLiteral(":/icons/home.svg")).pixmap(22, 22));
    m_ui.image8->setGeometry(238, 34, 24, 24);
    m_ui.image8->setMouseTracking(true);
}
