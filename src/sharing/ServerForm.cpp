/*
 * Builds the server dialog's widgets once in the constructor and exposes them only through
 * getters. The layout has an explanatory label, a form of five edits and a remember box, a status
 * label, and a row of four action buttons with Close at the far end. Every widget gets a fixed
 * object name. Close is the only button connected here; the other four are wired by
 * ServerController.
 */
#include "sharing/ServerForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* makeEdit(const QString& objectName, QWidget* parent)
{
    // Parented to the dialog, so it is deleted with the dialog.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    return edit;
}

QPushButton* makeButton(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    // Without auto-default, pressing Enter in an edit does not click the button that last had
    // focus, such as Upload.
    button->setAutoDefault(false);
    return button;
}

} // namespace

ServerForm::ServerForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ServerForm"));
    setWindowTitle(QStringLiteral("连接服务器"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral(
            "藏品可以放在 PostgreSQL 服务器上，供多位编目员共用。"
            "上传：把当前的藏品（分类、藏品、词典和附件）复制到服务器上一个空的数据库；"
            "下载：把服务器上的藏品保存为一个新的藏品文件。密码只会保存在系统密钥环中。"),
        this);
    intro->setObjectName(QStringLiteral("ServerIntroLabel"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    m_host = makeEdit(QStringLiteral("ServerHostEdit"), this);
    m_port = makeEdit(QStringLiteral("ServerPortEdit"), this);
    // The placeholder is only hint text; the edit stays empty, and checkForm accepts an empty
    // port.
    m_port->setPlaceholderText(QStringLiteral("5432"));
    // Five characters is enough for 65535; checkForm checks the range.
    m_port->setMaxLength(5);
    m_database = makeEdit(QStringLiteral("ServerDatabaseEdit"), this);
    m_user = makeEdit(QStringLiteral("ServerUserEdit"), this);
    m_password = makeEdit(QStringLiteral("ServerPasswordEdit"), this);
    m_password->setEchoMode(QLineEdit::Password);
    // addRow makes each caption the buddy of its edit: a screen reader names the field.
    form->addRow(QStringLiteral("服务器(&S)："), m_host);
    form->addRow(QStringLiteral("端口(&P)："), m_port);
    form->addRow(QStringLiteral("数据库(&D)："), m_database);
    form->addRow(QStringLiteral("用户名(&U)："), m_user);
    form->addRow(QStringLiteral("密码(&W)："), m_password);
    m_remember = new QCheckBox(QStringLiteral("在系统密钥环中记住密码(&R)"), this);
    m_remember->setObjectName(QStringLiteral("ServerRememberCheck"));
    // An empty caption places the check box in the field column, under the edits.
    form->addRow(QString(), m_remember);
    // The accessible names are the captions without the mnemonic marker and the colon.
    m_host->setAccessibleName(QStringLiteral("服务器"));
    m_port->setAccessibleName(QStringLiteral("端口"));
    m_database->setAccessibleName(QStringLiteral("数据库"));
    m_user->setAccessibleName(QStringLiteral("用户名"));
    m_password->setAccessibleName(QStringLiteral("密码"));
    layout->addLayout(form);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("ServerStatusLabel"));
    m_status->setWordWrap(true);
    // Reserves room for two lines, so a wrapped status message does not make the dialog grow.
    m_status->setMinimumHeight(fontMetrics().height() * 2);
    layout->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    m_test = makeButton(QStringLiteral("ServerTestButton"), QStringLiteral("测试连接(&T)"), this);
    m_upload =
        makeButton(QStringLiteral("ServerUploadButton"), QStringLiteral("上传当前藏品(&U)…"), this);
    m_download =
        makeButton(QStringLiteral("ServerDownloadButton"), QStringLiteral("下载为文件(&F)…"), this);
    m_open = makeButton(QStringLiteral("ServerOpenButton"),
                        QStringLiteral("打开服务器上的藏品(&O)"), this);
    // Not kept in a member; its only job is the reject connection below.
    auto* close = makeButton(QStringLiteral("ServerCloseButton"), QStringLiteral("关闭"), this);
    buttons->addWidget(m_test);
    buttons->addWidget(m_upload);
    buttons->addWidget(m_download);
    buttons->addWidget(m_open);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // reject() only hides the dialog, and the controller's open() shows it again with refreshed
    // fields.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(480);
}
