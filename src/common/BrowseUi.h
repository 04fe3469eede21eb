#pragma once

#include "common/CommandButtons.h"

#include <QHash>
#include <QList>
#include <QString>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QWidget;
class ClickLabel;

// The search bar: category lists, optional field, keyword, sort order. Each
// caption is named for what a click on it does.
struct SearchBarUi {
    ClickLabel* allCategoriesLabel = nullptr;
    ClickLabel* noFieldLabel = nullptr;
    ClickLabel* clearKeywordLabel = nullptr;
    ClickLabel* nextOrderLabel = nullptr;
    QComboBox* level1Combo = nullptr;
    QComboBox* level2Combo = nullptr;
    QComboBox* level3Combo = nullptr;
    QComboBox* fieldCombo = nullptr;
    QComboBox* orderCombo = nullptr;
    QLineEdit* keywordEdit = nullptr;
};

// The item fields of the panel.
struct ItemPanelUi {
    QFrame* frame = nullptr; // the panel the boxes stand on
    QLineEdit* idEdit = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLineEdit* numberEdit = nullptr;
    QLineEdit* quantityEdit = nullptr;
    QLineEdit* statusEdit = nullptr;
    QLineEdit* eraEdit = nullptr;
    QLineEdit* conditionEdit = nullptr;
    QLineEdit* materialEdit = nullptr;
    QLineEdit* sizeEdit = nullptr;
    QLineEdit* weightEdit = nullptr;
    QLineEdit* valueEdit = nullptr;
    QPlainTextEdit* descriptionEdit = nullptr;
    QLineEdit* addedEdit = nullptr;
    QLineEdit* updatedEdit = nullptr;
    QLineEdit* level1Edit = nullptr;
    QLineEdit* level2Edit = nullptr;
    QLineEdit* level3Edit = nullptr;
    ClickLabel* webSearchLabel = nullptr; // web search for the item name

    // Each field's box by its column; filled where the boxes are made.
    QHash<QString, QWidget*> boxes;
    // The one-line boxes in the order of the field table.
    QList<QLineEdit*> lines;

    // The box of a field's column, nullptr for a field the panel does not show.
    QWidget* box(const QString& column) const { return boxes.value(column); }
};

// The attachment panel.
struct AttachmentPanelUi {
    QFrame* previewFrame = nullptr;
    QLabel* previewImage = nullptr;
    QListWidget* attachmentList = nullptr;
    ClickLabel* addAttachmentLabel = nullptr;
    ClickLabel* removeAttachmentLabel = nullptr;
    QLabel* busyImage = nullptr;
};

// The status line: "共有 <count> 个符合要求的记录，当前是第 <position> 个".
struct StatusLineUi {
    QLabel* countCaption = nullptr;
    QLabel* countLabel = nullptr;
    QLabel* positionCaption = nullptr;
    QLabel* positionLabel = nullptr;
    QLabel* positionEndCaption = nullptr;
};

// The controls of the browse page.
struct BrowseUi {
    QFrame* page = nullptr;
    SearchBarUi search;
    ItemPanelUi item;
    AttachmentPanelUi attach;
    StatusLineUi status;
    // The page's command buttons; the page button is the window's and filled in by it.
    CommandButtons commands;
};
