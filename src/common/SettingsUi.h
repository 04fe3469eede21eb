#pragma once

#include <array>

class QAbstractButton;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QTreeWidget;
class ClickLabel;

// The controls of the settings page, by their form names. Control arrays
// (TextAddfl(1), Option1(1), XPButton17(0)) are named with an underscore:
// TextAddfl_1, Option1_1, XPButton17_0.
struct SettingsUi {
    QFrame* picture2 = nullptr;

    // Database path and backup.
    QLineEdit* text17 = nullptr;
    QAbstractButton* xpButton14 = nullptr;
    QAbstractButton* xpButton15 = nullptr;
    QLabel* picture6 = nullptr;             // busy sign
    QProgressBar* backupProgress = nullptr; // over the panel's row while a backup copies

    // Administrator options.
    QAbstractButton* xpButton12 = nullptr;
    QCheckBox* check1 = nullptr;

    // Categories.
    QTreeWidget* treeView1 = nullptr;
    std::array<QRadioButton*, 4> option1{}; // 1..3
    std::array<QLineEdit*, 4> textAddfl{};  // 1..3
    QAbstractButton* xpButton13 = nullptr;
    ClickLabel* label33 = nullptr;
    QAbstractButton* xpButton16 = nullptr;
    std::array<QAbstractButton*, 2> xpButton17{};

    // Dictionary.
    QListWidget* list2 = nullptr;
    QPlainTextEdit* text18 = nullptr;
    QAbstractButton* xpButton18 = nullptr;
    QLabel* label37 = nullptr;

    // Version.
    QGroupBox* frame9 = nullptr;
    ClickLabel* image9 = nullptr;
    ClickLabel* label38 = nullptr;
    ClickLabel* image8 = nullptr;
};
