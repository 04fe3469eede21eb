#pragma once

class QAbstractButton;

// The command buttons whose enabled state follows the window's mode.
struct CommandButtons {
    QAbstractButton* xpButton1 = nullptr;  // previous result
    QAbstractButton* xpButton2 = nullptr;  // go to result number
    QAbstractButton* xpButton3 = nullptr;  // next result
    QAbstractButton* xpButton4 = nullptr;  // add
    QAbstractButton* xpButton5 = nullptr;  // modify
    QAbstractButton* xpButton6 = nullptr;  // delete
    QAbstractButton* xpButton7 = nullptr;  // save
    QAbstractButton* xpButton8 = nullptr;  // cancel
    QAbstractButton* xpButton9 = nullptr;  // settings page
    QAbstractButton* xpButton77 = nullptr; // previous attachment
    QAbstractButton* xpButton88 = nullptr; // next attachment
    QAbstractButton* xpButton99 = nullptr; // search
};
