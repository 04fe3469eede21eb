#pragma once

#include <QString>

// Vocabulary shared by every modal box of the program.
namespace dlg {

enum class Icon { None, Information, Exclamation, Critical, Question };
enum class Buttons { Ok, YesNo, YesNoCancel };
enum class Button { None, Ok, Yes, No, Cancel };

// Further platform flags a caller may pass to a file dialog. The hook and
// template flags exist only so that they can be refused.
enum PlatformFlag : unsigned {
    FlagNone = 0,
    FlagNoChangeDir = 0x0008,
    FlagEnableHook = 0x0020,
    FlagEnableTemplate = 0x0040,
    FlagEnableTemplateHandle = 0x0080,
    FlagNoValidate = 0x0100,
    FlagEnableSizing = 0x00800000,
    FlagExplorer = 0x00080000,
    FlagDontAddToRecent = 0x02000000,
    FlagForceShowHidden = 0x10000000,
};

struct FileDialogRequest {
    QString initialFile;
    QString filter;
    int filterIndex = 1; // from 1
    QString initialDir;
    QString title;
    QString defaultExt;
    unsigned flags = FlagNone;
    bool fileMustExist = false;
    bool multiSelect = false;
    bool readOnlyChecked = false;
    bool hideReadOnly = false;
    bool overwritePrompt = false;
};

struct FileDialogResult {
    bool confirmed = false;
    QString path;     // full path
    QString fileName; // without folder
};

struct MessageRecord {
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    Button defaultButton = Button::None;
};

} // namespace dlg
