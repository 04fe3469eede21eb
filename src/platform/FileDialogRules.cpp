/*
 * Converts between the program's file-dialog requests and what Qt's dialog shows. parseFilter
 * splits the filter text into description and pattern pairs, and qtFilters rewrites those pairs as
 * Qt name filters. effective trims a request by dialog kind. result cuts the chosen path at a NUL
 * character and completes its extension. QtDialogService applies effective before showing a dialog
 * and result to the path the dialog returns.
 */
#include "platform/FileDialogRules.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace FileDialogRules {

QList<FilterEntry> parseFilter(const QString& filter)
{
    static const QRegularExpression separators(QStringLiteral("[|:]"));
    const QStringList parts = filter.split(separators);
    QList<FilterEntry> entries;
    // Parts are read two at a time, so a trailing description with no pattern is dropped:
    // "Text|*.txt|All" gives one entry.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // A pair with both parts empty is skipped, as the last pair of "A|*.a||" is.
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            continue;
        entries.append({parts[i], parts[i + 1]});
    }
    return entries;
}

QStringList qtFilters(const QString& filter)
{
    QStringList out;
    for (const FilterEntry& entry : parseFilter(filter)) {
        QString patterns = entry.pattern;
        // Patterns may be separated by semicolons, while Qt separates them with spaces.
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // "*.*" means every file, but here it would hide names without a dot.
        QStringList shown = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString& pattern : shown) {
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        // Example: "*.*;*" becomes "*" twice after the loop above, and only one "*" is kept.
        shown.removeDuplicates();
        const QString suffix = QStringLiteral("(%1)").arg(shown.join(QLatin1Char(' ')));
        // Qt reads the patterns from the last parentheses, so a description
        // that already ends with them gets the patterns in use there.
        const QString description = entry.description.trimmed();
        QString head = description;
        // Example: for "Text (*.txt;*.doc)" with pattern "*.txt;*.doc", the written form matches,
        // so head is "Text " and the entry becomes "Text (*.txt *.doc)". A plain "Text" reaches
        // the same text through the other branch.
        for (const QString& written : {entry.pattern, patterns}) {
            if (description.endsWith(QStringLiteral("(%1)").arg(written))) {
                head = description.left(description.size() - written.size() - 2);
                break;
            }
        }
        // When no trailing parentheses matched, the untrimmed description is kept and the suffix
        // follows it after a space.
        out.append(head == description ? QStringLiteral("%1 %2").arg(entry.description, suffix)
                                       : head + suffix);
    }
    return out;
}

dlg::FileDialogRequest effective(const dlg::FileDialogRequest& request, bool saveDialog)
{
    dlg::FileDialogRequest out = request;
    // These flags are cleared whatever the caller passed.
    out.flags &=
        ~unsigned(dlg::FlagEnableHook | dlg::FlagEnableTemplate | dlg::FlagEnableTemplateHandle);
    // A save dialog names one file that need not exist, so the open-only choices are switched off.
    if (saveDialog) {
        out.hideReadOnly = true;
        out.fileMustExist = false;
        out.multiSelect = false;
        out.readOnlyChecked = false;
    } else {
        // The overwrite prompt only applies when saving.
        out.overwritePrompt = false;
    }
    return out;
}

QString withDefaultExtension(const QString& path, const QString& defaultExt)
{
    if (path.isEmpty() || defaultExt.isEmpty())
        return path;
    // A name that already has any suffix, such as "a.txt", is left as it is, even when the suffix
    // differs from defaultExt.
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    QString ext = defaultExt;
    // Either "txt" or ".txt" turns "report" into "report.txt".
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return path + QLatin1Char('.') + ext;
}

dlg::FileDialogResult result(const QString& path, const QString& defaultExt)
{
    QString p = path;
    // Everything from the first NUL character on is dropped.
    const int nul = p.indexOf(QChar(0));
    if (nul >= 0)
        p.truncate(nul);
    p = withDefaultExtension(p, defaultExt);
    dlg::FileDialogResult r;
    // An empty path, including one that began with NUL, counts as not confirmed.
    r.confirmed = !p.isEmpty();
    r.path = p;
    r.fileName = QFileInfo(p).fileName();
    return r;
}

} // namespace FileDialogRules
