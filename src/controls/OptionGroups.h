#pragma once

#include <QList>

class QWidget;
class XPButton;

// The option groups of the button control: the option buttons that share a
// container widget are mutually exclusive. The group lives with the
// container (a hidden child object), holds its members weakly and keeps the
// order of joining. No container means an empty group.
class OptionGroups {
public:
    enum Action { Leave = -1, ClearOthers = 0, Join = 1, Query = 2 };

    // Runs one group action for button; returns the query's answer (false
    // for the other actions). A button whose Value is True clears the other
    // members first, whatever the action.
    static bool toggle(XPButton* button, QWidget* container, int action);

    // The live members in slot order.
    static QList<XPButton*> members(const QWidget* container);
};
