#pragma once

#include "platform/DialogTypes.h"

#include <QStringList>

// The rules every file dialog follows, whatever shows it.
namespace FileDialogRules {

struct FilterEntry {
    QString description;
    QString pattern;
};

// "desc|pattern|desc|pattern" (":" also separates entries).
QList<FilterEntry> parseFilter(const QString& filter);
// Qt's "description (pattern)" entries.
QStringList qtFilters(const QString& filter);

// The request as it is shown: hook and template flags removed, the save dialog
// never shows the read-only box.
dlg::FileDialogRequest effective(const dlg::FileDialogRequest& request, bool saveDialog);

// Adds the default extension to a typed name that has none.
QString withDefaultExtension(const QString& path, const QString& defaultExt);

// The confirmed result for a chosen path (texts end at a terminating character).
dlg::FileDialogResult result(const QString& path, const QString& defaultExt);

} // namespace FileDialogRules
