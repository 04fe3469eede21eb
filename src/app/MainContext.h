#pragma once

#include "app/MainState.h"
#include "app/WindowUi.h"
#include "browse/BrowseUi.h"
#include "platform/DialogTypes.h"
#include "platform/Services.h"

class StartupController;
class SearchController;
class ItemViewController;
class AttachmentController;

// What every handler of the main window works on: the services, the shared
// state, the controls and the other subsystems' handlers.
struct MainContext {
    Services services;
    MainState state;
    WindowUi window;
    BrowseUi browse;

    StartupController* startup = nullptr;
    SearchController* search = nullptr;
    ItemViewController* itemView = nullptr;
    AttachmentController* attachments = nullptr;

    // A message box with the program title unless another is given.
    dlg::Button message(const QString& text, dlg::Icon icon,
                        dlg::Buttons buttons = dlg::Buttons::Ok,
                        dlg::Button defaultButton = dlg::Button::None,
                        const QString& title = QString());
};
