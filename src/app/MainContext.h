#pragma once

#include "app/MainState.h"
#include "app/SettingsUi.h"
#include "app/WindowUi.h"
#include "browse/BrowseUi.h"
#include "platform/DialogTypes.h"
#include "platform/Services.h"

class StartupController;
class SearchController;
class ItemViewController;
class AttachmentController;
class AdminController;
class PageController;
class CategoryTreeController;
class EditController;

// What every handler of the main window works on: the services, the shared
// state, the controls and the other subsystems' handlers.
struct MainContext {
    Services services;
    MainState state;
    WindowUi window;
    BrowseUi browse;
    SettingsUi settings;

    StartupController* startup = nullptr;
    SearchController* search = nullptr;
    ItemViewController* itemView = nullptr;
    AttachmentController* attachments = nullptr;
    AdminController* admin = nullptr;
    PageController* pages = nullptr;
    CategoryTreeController* tree = nullptr;
    EditController* editing = nullptr;

    // A message box with the program title unless another is given.
    dlg::Button message(const QString& text, dlg::Icon icon,
                        dlg::Buttons buttons = dlg::Buttons::Ok,
                        dlg::Button defaultButton = dlg::Button::None,
                        const QString& title = QString());
};
