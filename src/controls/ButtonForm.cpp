/*
 * Parses the INI-like form text into an ordered list of sections, each holding a PropertyBag of
 * key/value pairs. parse walks the lines once and tracks the section being filled; a key line
 * before any header is dropped. Every lookup goes through indexOf, a linear case-insensitive
 * search, so names() reports each section under the spelling its first header used.
 */
#include "controls/ButtonForm.h"

#include <QFile>

namespace {

QString unquote(const QString& value)
{
    // A value is unquoted only when it both opens and closes with a quote. For example, "say
    // ""hi""" becomes say "hi", while a lone quote character is kept as it is.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
        value.endsWith(QLatin1Char('"'))) {
        QString inner = value.mid(1, value.size() - 2);
        inner.replace(QLatin1String("\"\""), QLatin1String("\""));
        return inner;
    }
    return value;
}

} // namespace

ButtonForm ButtonForm::parse(const QString& text)
{
    ButtonForm form;
    PropertyBag* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A repeated section name, in any case, reopens the earlier entry, so its keys are
            // written into the same bag.
            qsizetype at = form.indexOf(name);
            if (at < 0) {
                form.m_entries.append({name, PropertyBag()});
                at = form.m_entries.size() - 1;
            }
            // The pointer into m_entries is taken again after every header, which is the only
            // place entries are appended, so an append never leaves it pointing at moved storage.
            current = &form.m_entries[at].second;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 skips lines with no '=' as well as lines with an empty key, such as "=5".
        if (!current || eq <= 0)
            continue; // not a key line of a section
        // Both sides are trimmed before unquoting, so blanks survive only inside quotes.
        current->write(line.left(eq).trimmed(), unquote(line.mid(eq + 1).trimmed()));
    }
    return form;
}

ButtonForm ButtonForm::fromFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty form, the same result as empty text.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return ButtonForm();
    return parse(QString::fromUtf8(file.readAll()));
}

qsizetype ButtonForm::indexOf(const QString& name) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

PropertyBag ButtonForm::values(const QString& name) const
{
    const qsizetype at = indexOf(name);
    // An unknown section gives an empty bag rather than an error.
    return at < 0 ? PropertyBag() : m_entries.at(at).second;
}

QStringList ButtonForm::names() const
{
    QStringList list;
    for (const auto& entry : m_entries)
        list.append(entry.first);
    return list;
}
