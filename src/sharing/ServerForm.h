#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The window "连接服务器": where the collection's server is, and the buttons
// that move a collection between the open file and the server. Widgets only;
// ServerController does the work. The password is typed here, and kept
// only in the desktop's keyring when the user asks.
class ServerForm : public QDialog {
    Q_OBJECT
public:
    explicit ServerForm(QWidget* parent = nullptr);

    QLineEdit* hostEdit() const { return m_host; }
    QLineEdit* portEdit() const { return m_port; }
    QLineEdit* databaseEdit() const { return m_database; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QCheckBox* rememberCheck() const { return m_remember; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* uploadButton() const { return m_upload; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* openButton() const { return m_open; }
    QLabel* statusLabel() const { return m_status; }

private:
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_database = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_upload = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_open = nullptr;
    QLabel* m_status = nullptr;
};
