#pragma once

class QAbstractButton;
class QLabel;
class QWidget;
class ClickLabel;
class TitleBarImage;

// Controls of the main window outside its two pages.
struct WindowUi {
    QWidget* window = nullptr;
    QWidget* titleBar = nullptr;           // the title bar's drag and hover area
    QLabel* titleLabel = nullptr;          // names the page shown
    QAbstractButton* pageButton = nullptr; // opens or leaves the settings page
    QAbstractButton* helpButton = nullptr;
    QAbstractButton* forumButton = nullptr;
    ClickLabel* homePageImage = nullptr;       // product home page link
    QAbstractButton* exchangeButton = nullptr; // the data commands, on the browse page
    TitleBarImage* closeImage = nullptr;
    TitleBarImage* minimiseImage = nullptr;
    ClickLabel* noticeLabel = nullptr; // the slogan; opens the notice page
};
