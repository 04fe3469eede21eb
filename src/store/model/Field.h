#pragma once

#include <QString>

struct Item;

// One item field: its column in cp and every name and rule the program gives it.
struct Field {
    enum class Kind {
        Id,          // id: the engine's key, never typed
        Text,        // a short text of at most maxLength characters
        LongText,    // xx: no limit
        Quantity,    // sl: a whole number
        Date,        // ad, ud: "YYYY-MM-DD HH:MM:SS"
        Category,    // f1, f2, f3: a category id, 0 for none
        Attachments, // fj: the attachment list
        Flag,        // del
    };

    QString column;
    QString searchCaption; // entry of the search field list; empty when not searchable
    QString label;         // caption on the item panel, "藏品名称：" and so on
    QString shortName;     // in messages and in the dictionary field list
    int searchIndex = 0;   // entry of the search field list, 0: not searchable
    int dictionary = -1;   // dictionary column dw<n> and F5 field number, -1: none
    int maxLength = 0;     // characters, 0: no limit
    Kind kind = Kind::Text;

    // Where an Item keeps the value: exactly one of the two is set.
    QString Item::*text = nullptr;
    qint64 Item::*number = nullptr;

    bool isNumber() const { return number != nullptr; }
};
