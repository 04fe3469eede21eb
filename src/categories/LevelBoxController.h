#pragma once

#include "common/Messages.h"
#include "common/SettingsUi.h"

#include <QObject>

struct Services;

// The level choices (1..3) and the level name boxes (1..3) of the
// panel that adds a category: choosing a level opens its box, typing keeps
// the characters a category name may not hold out of it.
class LevelBoxController : public QObject {
    Q_OBJECT
public:
    LevelBoxController(const Services& services, const SettingsUi& page, QObject* parent);

    // The choice of level k clicked.
    void chooseLevel(int level);
    // The first level chosen on the page, 0 when none.
    static int chosenLevel(const SettingsUi& page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onOptionClicked(int level);
    void onTextChanged(int level);

    SettingsUi m_page;
    Messages m_messages;
};
