#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

// The settings page (Picture2).
class SettingsPage : public QFrame {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);

    QLineEdit* text17() const { return m_text17; }
    QPlainTextEdit* text18() const { return m_text18; }
    QListWidget* list2() const { return m_list2; }
    QLabel* label38() const { return m_label38; }

private:
    QLineEdit* m_text17 = nullptr;
    QPlainTextEdit* m_text18 = nullptr;
    QListWidget* m_list2 = nullptr;
    QLabel* m_label38 = nullptr;
};
