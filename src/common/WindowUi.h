#pragma once

class QAbstractButton;
class QLabel;
class QWidget;
class ClickLabel;
class TitleBarImage;

// Controls of the main window outside its two pages.
struct WindowUi {
    QWidget* frmMain = nullptr;
    QWidget* imBar = nullptr;  // the title bar's drag and hover area
    QLabel* label11 = nullptr; // page title
    QAbstractButton* xpButton9 = nullptr;
    QAbstractButton* xpButton10 = nullptr;
    QAbstractButton* xpButton11 = nullptr;
    ClickLabel* image3 = nullptr; // product home page link
    TitleBarImage* imClose = nullptr;
    TitleBarImage* imMin = nullptr;
    ClickLabel* lbBR = nullptr;
};
