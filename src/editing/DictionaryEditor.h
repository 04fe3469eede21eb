#pragma once

#include "common/Messages.h"
#include "common/SettingsUi.h"

#include <QObject>

class Collection;
struct Services;

// The frame "藏品数据词典设置" of the settings page: a field chosen in the
// field list, its word list edited in the words box and saved with its button.
class DictionaryEditor : public QObject {
    Q_OBJECT
public:
    DictionaryEditor(const Services& services, Collection& collection, const SettingsUi& page,
                     QObject* parent);

    // A click in the field list: the chosen field's words into the box, unlocked.
    void fieldClicked();
    void save();
    // Another collection is open: its words are read, the box locked again.
    void reload();

    // The stored form of a text typed in the box (lines joined by CR LF), and back.
    static QString storedText(const QString& typed);
    static QString shownText(const QString& stored);

private:
    void showField(int field, bool focus);
    void lockText();

    Collection& m_collection;
    SettingsUi m_page;
    Messages m_messages;
};
