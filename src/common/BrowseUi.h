#pragma once

#include "common/CommandButtons.h"

#include <QList>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QWidget;
class ClickLabel;

// The search bar: category lists, optional field, keyword, sort order.
struct SearchBarUi {
    ClickLabel* label1 = nullptr;
    ClickLabel* label5 = nullptr;
    ClickLabel* label6 = nullptr;
    ClickLabel* label32 = nullptr;
    QComboBox* combo1 = nullptr;
    QComboBox* combo2 = nullptr;
    QComboBox* combo3 = nullptr;
    QComboBox* combo4 = nullptr;
    QComboBox* combo5 = nullptr;
    QLineEdit* text0 = nullptr;
};

// The item fields of the panel.
struct ItemPanelUi {
    QLineEdit* text1 = nullptr;
    QLineEdit* text2 = nullptr;
    QLineEdit* text3 = nullptr;
    QLineEdit* textsl = nullptr;
    QLineEdit* text4 = nullptr;
    QLineEdit* text5 = nullptr;
    QLineEdit* text6 = nullptr;
    QLineEdit* text7 = nullptr;
    QLineEdit* text8 = nullptr;
    QLineEdit* text9 = nullptr;
    QLineEdit* text10 = nullptr;
    QPlainTextEdit* text11 = nullptr;
    QLineEdit* text12 = nullptr;
    QLineEdit* text13 = nullptr;
    QLineEdit* text14 = nullptr;
    QLineEdit* text15 = nullptr;
    QLineEdit* text16 = nullptr;
    ClickLabel* image7 = nullptr; // web search for the item name

    // The one-line item fields in the order of the field table.
    QList<QLineEdit*> lineFields() const
    {
        return {text1, text2, text3,  textsl, text4,  text5,  text6,  text7,
                text8, text9, text10, text12, text13, text14, text15, text16};
    }
};

// The attachment panel.
struct AttachmentPanelUi {
    QFrame* picture0 = nullptr;
    QLabel* image0 = nullptr;
    QListWidget* list1 = nullptr;
    ClickLabel* image1 = nullptr; // add
    ClickLabel* image2 = nullptr; // remove
    QLabel* image6 = nullptr;     // busy
};

// The status line: result count and position.
struct StatusLineUi {
    QLabel* label7 = nullptr;
    QLabel* label8 = nullptr;
    QLabel* label9 = nullptr;
    QLabel* label10 = nullptr;
    QLabel* label26 = nullptr;
};

// The controls of the browse page, by their form names.
struct BrowseUi {
    QFrame* picture1 = nullptr;
    SearchBarUi search;
    ItemPanelUi item;
    AttachmentPanelUi attach;
    StatusLineUi status;
    // The page's command buttons; XPButton9 is the window's and filled in by it.
    CommandButtons commands;
};
