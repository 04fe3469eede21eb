#include "app/SettingsPage.h"

#include "app/AppInfo.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

SettingsPage::SettingsPage(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture2"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppInfo::windowColor());
    setPalette(pal);

    auto* dbFrame = new QGroupBox(QStringLiteral("藏品数据库地址设置与数据库备份"), this);
    dbFrame->setObjectName(QStringLiteral("Frame3"));
    dbFrame->setGeometry(0, 0, 774, 60);
    auto* label30 = new QLabel(QStringLiteral("当前数据库地址："), dbFrame);
    label30->setObjectName(QStringLiteral("Label30"));
    label30->setGeometry(10, 26, 100, 24);
    m_text17 = new QLineEdit(dbFrame);
    m_text17->setObjectName(QStringLiteral("Text17"));
    m_text17->setReadOnly(true);
    m_text17->setGeometry(112, 26, 500, 24);
    label30->setBuddy(m_text17);

    auto* dictFrame = new QGroupBox(QStringLiteral("藏品数据词典设置"), this);
    dictFrame->setObjectName(QStringLiteral("Frame8"));
    dictFrame->setGeometry(0, 66, 380, 300);
    m_list2 = new QListWidget(dictFrame);
    m_list2->setObjectName(QStringLiteral("List2"));
    m_list2->setAccessibleName(QStringLiteral("词典字段"));
    m_list2->setGeometry(10, 24, 120, 266);
    m_text18 = new QPlainTextEdit(dictFrame);
    m_text18->setObjectName(QStringLiteral("Text18"));
    m_text18->setAccessibleName(QStringLiteral("词典内容"));
    m_text18->setGeometry(136, 24, 234, 266);
    for (QWidget* w : {static_cast<QWidget*>(m_text17), static_cast<QWidget*>(m_list2),
                       static_cast<QWidget*>(m_text18)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, AppInfo::fieldColor());
        w->setPalette(p);
    }

    auto* versionFrame = new QGroupBox(QStringLiteral("软件版本信息"), this);
    versionFrame->setObjectName(QStringLiteral("Frame9"));
    versionFrame->setGeometry(386, 66, 388, 60);
    m_label38 = new QLabel(versionFrame);
    m_label38->setObjectName(QStringLiteral("Label38"));
    m_label38->setGeometry(10, 26, 368, 24);
}
