#pragma once

#include "platform/DialogService.h"

#include <QList>
#include <QStringList>

#include <functional>

// Answers every box from a script and records what was shown. A box that the
// script does not expect is recorded as a failure and answered the safe way
// (Cancel / No / OK, empty text, no file), so a wrong script ends loops.
class ScriptedDialogService : public DialogService {
public:
    enum class Kind { Message, Input, Open, Save };

    struct Box {
        Kind kind = Kind::Message;
        QString text; // message text or input prompt
        QString title;
        dlg::Icon icon = dlg::Icon::None;
        dlg::Buttons buttons = dlg::Buttons::Ok;
        dlg::Button defaultButton = dlg::Button::None;
        QString defaultText;
        bool secret = false;            // an input box that masks what is typed
        dlg::FileDialogRequest request; // as shown, after the dialog rules
    };

    struct Expectation {
        Kind kind = Kind::Message;
        QString text; // empty: any text
        bool prefix = false;
        dlg::Button button = dlg::Button::Ok;
        QString answer;               // input text or chosen path (empty path: cancelled)
        std::function<void()> action; // runs while the box is up
    };

    void expectMessage(const QString& text, dlg::Button answer = dlg::Button::Ok,
                       std::function<void()> action = {});
    void expectMessagePrefix(const QString& prefix, dlg::Button answer = dlg::Button::Ok);
    void expectInput(const QString& answer, const QString& prompt = QString());
    void expectOpen(const QString& path);
    void expectSave(const QString& path);
    void expect(const Expectation& e) { m_script.append(e); }

    const QList<Box>& boxes() const { return m_boxes; }
    QList<Box> messages() const;
    const QStringList& failures() const { return m_failures; }
    int pending() const { return int(m_script.size()); }
    // A report of failures and unused expectations; empty when all is well.
    QString problems() const;
    void clear();

    dlg::Button message(const QString& text, const QString& title, dlg::Icon icon,
                        dlg::Buttons buttons, dlg::Button defaultButton) override;
    QString input(const QString& prompt, const QString& title, const QString& defaultText,
                  bool secret = false) override;
    dlg::FileDialogResult openFile(const dlg::FileDialogRequest& request) override;
    dlg::FileDialogResult saveFile(const dlg::FileDialogRequest& request) override;

private:
    bool take(const Box& box, Expectation* out);
    dlg::FileDialogResult fileDialog(Kind kind, const dlg::FileDialogRequest& request);

    QList<Expectation> m_script;
    QList<Box> m_boxes;
    QStringList m_failures;
};
