#pragma once

#include <QString>
#include <QStringList>

// The options people script: --help, --version and --db PATH. Texts in
// Chinese under a Chinese locale, in English otherwise.
class CommandLine {
public:
    enum class Action { Run, Help, Version, Error };

    // arguments[0] is the program. With ignoreUnknown, options the parser does
    // not know are let through (before Qt has taken its own, such as -platform).
    static CommandLine parse(const QStringList& arguments, bool chinese,
                             bool ignoreUnknown = false);
    static QStringList fromArgv(int argc, char** argv);
    // The arguments without the options Qt's GUI takes for itself
    // ("-platform offscreen", "-style fusion", "-reverse" ...), so the rest
    // can be checked before any window system is touched.
    static QStringList withoutQtOptions(const QStringList& arguments);
    static bool systemIsChinese();

    Action action() const { return m_action; }
    // The collection to open this once, absolute; empty when not given.
    QString dataPath() const { return m_dataPath; }
    // What to print: the help, the version, or the error with a hint.
    QString text() const { return m_text; }
    // 2 for a wrong command line, as tools do.
    int exitCode() const { return m_action == Action::Error ? 2 : 0; }

private:
    Action m_action = Action::Run;
    QString m_dataPath;
    QString m_text;
};
