/*
 * Answers dialog calls from a queue of expectations and shows nothing. The expect* methods append
 * Expectations to m_script. message, input, openFile and saveFile each build a Box describing what
 * would have appeared and pass it to take. take records the box in m_boxes and compares it with
 * the head of the script; on a match it pops that expectation, runs its action and hands it back
 * for the caller to answer from. A mismatch or an empty script adds a line to m_failures and
 * leaves the script as it was. problems reports both; clear empties all three lists between phases
 * of a test.
 */
#include "ScriptedDialogService.h"

#include "platform/FileDialogRules.h"

#include <QDebug>

namespace {

// Gives the word used in failure reports for each kind.
QString kindName(ScriptedDialogService::Kind kind)
{
    switch (kind) {
    case ScriptedDialogService::Kind::Message:
        return QStringLiteral("message");
    case ScriptedDialogService::Kind::Input:
        return QStringLiteral("input");
    case ScriptedDialogService::Kind::Open:
        return QStringLiteral("open dialog");
    case ScriptedDialogService::Kind::Save:
        return QStringLiteral("save dialog");
    }
    // The switch has no default, so this empty return is reached only by a value outside the four
    // enumerators.
    return {};
}

} // namespace

void ScriptedDialogService::expectMessage(const QString& text, dlg::Button answer,
                                          std::function<void()> action)
{
    Expectation e;
    e.kind = Kind::Message;
    e.text = text;
    e.button = answer;
    e.action = std::move(action);
    m_script.append(e);
}

// Matches any message whose text starts with prefix, for messages that continue past a fixed
// opening. It takes no action; use expect with a full Expectation when one is needed.
void ScriptedDialogService::expectMessagePrefix(const QString& prefix, dlg::Button answer)
{
    Expectation e;
    e.kind = Kind::Message;
    e.text = prefix;
    e.prefix = true;
    e.button = answer;
    m_script.append(e);
}

// The default empty prompt matches any input box. answer is what the caller receives as typed
// text.
void ScriptedDialogService::expectInput(const QString& answer, const QString& prompt)
{
    Expectation e;
    e.kind = Kind::Input;
    e.text = prompt;
    e.answer = answer;
    m_script.append(e);
}

// Open and save expectations leave text empty, so they match any dialog of their kind whatever its
// title. An empty path makes fileDialog report a cancel.
void ScriptedDialogService::expectOpen(const QString& path)
{
    Expectation e;
    e.kind = Kind::Open;
    e.answer = path;
    m_script.append(e);
}

void ScriptedDialogService::expectSave(const QString& path)
{
    Expectation e;
    e.kind = Kind::Save;
    e.answer = path;
    m_script.append(e);
}

// Keeps only message boxes, in the order shown, so a test can check the last message without
// counting input boxes.
QList<ScriptedDialogService::Box> ScriptedDialogService::messages() const
{
    QList<Box> out;
    for (const Box& b : m_boxes)
        if (b.kind == Kind::Message)
            out.append(b);
    return out;
}

// Adds one line for each expectation still queued to the recorded failures, so a run that stops
// early also reports what it never saw.
QString ScriptedDialogService::problems() const
{
    QStringList lines = m_failures;
    for (const Expectation& e : m_script)
        lines.append(QStringLiteral("expected %1 never shown: %2").arg(kindName(e.kind), e.text));
    return lines.join(QLatin1Char('\n'));
}

void ScriptedDialogService::clear()
{
    m_script.clear();
    m_boxes.clear();
    m_failures.clear();
}

bool ScriptedDialogService::take(const Box& box, Expectation* out)
{
    // The box is recorded before any check, so boxes() lists everything shown even when the script
    // goes wrong.
    m_boxes.append(box);
    const QString shown =
        QStringLiteral("%1 \"%2\" (%3)").arg(kindName(box.kind), box.text, box.title);
    if (m_script.isEmpty()) {
        m_failures.append(QStringLiteral("unexpected ") + shown);
        qWarning().noquote() << "ScriptedDialogService: unexpected" << shown;
        return false;
    }
    const Expectation& e = m_script.constFirst();
    // Kind must match. An empty expected text accepts any text; otherwise the text is compared
    // whole or, with prefix set, from its start. For example, prefix "abc" matches "abc def" but
    // not "xabc".
    bool matches = e.kind == box.kind;
    if (matches && !e.text.isEmpty())
        matches = e.prefix ? box.text.startsWith(e.text) : box.text == e.text;
    // A mismatch leaves the expectation at the head of the script. Every later box is then
    // compared with it, and problems lists it if it is never met.
    if (!matches) {
        m_failures.append(
            QStringLiteral("expected %1 \"%2\", got %3").arg(kindName(e.kind), e.text, shown));
        qWarning().noquote() << "ScriptedDialogService: mismatch" << m_failures.constLast();
        return false;
    }
    *out = m_script.takeFirst();
    // The action runs after the expectation is removed but before the caller gets its answer. Any
    // boxes it raises are therefore matched against the rest of the script.
    if (out->action)
        out->action();
    return true;
}

dlg::Button ScriptedDialogService::message(const QString& text, const QString& title,
                                           dlg::Icon icon, dlg::Buttons buttons,
                                           dlg::Button defaultButton)
{
    Box box;
    box.kind = Kind::Message;
    box.text = text;
    box.title = title;
    box.icon = icon;
    box.buttons = buttons;
    box.defaultButton = defaultButton;
    Expectation e;
    if (take(box, &e))
        return e.button;
    // Without a match, the answer follows the buttons offered: Ok for an OK-only box, No for
    // Yes/No, and Cancel for any other set.
    return buttons == dlg::Buttons::Ok      ? dlg::Button::Ok
           : buttons == dlg::Buttons::YesNo ? dlg::Button::No
                                            : dlg::Button::Cancel;
}

QString ScriptedDialogService::input(const QString& prompt, const QString& title,
                                     const QString& defaultText, bool secret)
{
    Box box;
    box.kind = Kind::Input;
    box.text = prompt;
    box.title = title;
    box.defaultText = defaultText;
    box.secret = secret;
    Expectation e;
    // An unexpected or mismatched input box yields a null QString, which callers see as empty
    // text.
    return take(box, &e) ? e.answer : QString();
}

dlg::FileDialogResult ScriptedDialogService::fileDialog(Kind kind,
                                                        const dlg::FileDialogRequest& request)
{
    Box box;
    box.kind = kind;
    box.title = request.title;
    // The request is stored after FileDialogRules::effective has been applied, with the flag
    // telling it whether this is a save dialog. Tests therefore inspect the dialog as adjusted by
    // those rules.
    box.request = FileDialogRules::effective(request, kind == Kind::Save);
    Expectation e;
    // An unexpected dialog and an expectation with an empty path both give a default-constructed
    // result. Otherwise the path is turned into a result with the effective default extension.
    if (!take(box, &e) || e.answer.isEmpty())
        return {};
    return FileDialogRules::result(e.answer, box.request.defaultExt);
}

dlg::FileDialogResult ScriptedDialogService::openFile(const dlg::FileDialogRequest& request)
{
    return fileDialog(Kind::Open, request);
}

dlg::FileDialogResult ScriptedDialogService::saveFile(const dlg::FileDialogRequest& request)
{
    return fileDialog(Kind::Save, request);
}
