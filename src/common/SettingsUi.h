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

// The controls of the settings page.
struct SettingsUi {
    QFrame* page = nullptr;

    // Database path and backup.
    QLineEdit* databasePathEdit = nullptr;
    QAbstractButton* changeDatabaseButton = nullptr;
    QAbstractButton* backupButton = nullptr;
    QLabel* busyImage = nullptr;
    QProgressBar* backupProgress = nullptr; // over the panel's row while a backup copies
    // Import: in the window's bottom row (the page has no free place), shown with the page.
    QAbstractButton* importButton = nullptr;

    // Administrator options.
    QAbstractButton* passwordButton = nullptr;
    QCheckBox* loginAtStartCheck = nullptr;

    // Categories.
    QTreeWidget* categoryTree = nullptr;
    std::array<QRadioButton*, 4> levelOptions{}; // by level, 1..3
    std::array<QLineEdit*, 4> levelNameEdits{};  // by level, 1..3
    QAbstractButton* addCategoryButton = nullptr;
    ClickLabel* renameHintLabel = nullptr; // a click expands the whole tree
    QAbstractButton* deleteCategoryButton = nullptr;
    std::array<QAbstractButton*, 2> moveCategoryButtons{}; // 0: up, 1: down

    // Dictionary.
    QListWidget* dictionaryFieldList = nullptr;
    QPlainTextEdit* dictionaryWordsEdit = nullptr;
    QAbstractButton* saveDictionaryButton = nullptr;
    QLabel* dictionaryHintLabel = nullptr;

    // Version.
    QGroupBox* versionPanel = nullptr;
    ClickLabel* brandImage = nullptr;
    ClickLabel* versionLabel = nullptr;
    ClickLabel* homePageImage = nullptr;
};
