#pragma once

#include <QString>

class DialogService;

// What the button control learns from the program that hosts it: whether a
// form is being designed (the ambient UserMode is false then) and where the
// design-time information boxes go. At run time, refusals stay silent.
class ControlHost {
public:
    static bool userMode();
    static void setUserMode(bool running);
    // Not owned; the design-time boxes are shown through it.
    static void setDialogService(DialogService* dialogs);
    static DialogService* dialogService();

    // Shows an information box with the application's title, only while
    // designing.
    static void designMessage(const QString& text);
};
