/*
 * Pointers to the main window's controls outside the browse page, grouped so other code can reach
 * the title bar images, the command buttons and the settings page widgets; each pointer starts
 * null until the window sets it.
 */
#pragma once

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QWidget;
class ClickLabel;
class SettingsPage;
class TitleBarImage;

// Controls of the main window outside the browse page.
struct WindowUi {
    QWidget* frmMain = nullptr;
    QLabel* label11 = nullptr; // page title
    QAbstractButton* xpButton9 = nullptr;
    QAbstractButton* xpButton10 = nullptr;
    QAbstractButton* xpButton11 = nullptr;
    TitleBarImage* imClose = nullptr;
    TitleBarImage* imMin = nullptr;
    ClickLabel* lbBR = nullptr;

    // Settings page.
    SettingsPage* picture2 = nullptr;
    QLineEdit* text17 = nullptr;
    QPlainTextEdit* text18 = nullptr;
    QListWidget* list2 = nullptr;
    QLabel* label38 = nullptr;
};
