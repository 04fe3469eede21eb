#pragma once

class QAbstractButton;

// The command buttons whose enabled state follows the window's mode.
struct CommandButtons {
    QAbstractButton* previousButton = nullptr; // previous result
    QAbstractButton* goToButton = nullptr;     // go to result number
    QAbstractButton* nextButton = nullptr;     // next result
    QAbstractButton* addButton = nullptr;
    QAbstractButton* modifyButton = nullptr;
    QAbstractButton* deleteButton = nullptr;
    QAbstractButton* saveButton = nullptr;
    QAbstractButton* cancelButton = nullptr;
    QAbstractButton* pageButton = nullptr;     // opens or leaves the settings page
    QAbstractButton* exchangeButton = nullptr; // the window's; opens the data commands' menu
    QAbstractButton* previousAttachmentButton = nullptr;
    QAbstractButton* nextAttachmentButton = nullptr;
    QAbstractButton* searchButton = nullptr;
};
