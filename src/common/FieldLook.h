#pragma once

#include <QColor>

class QWidget;

// Colours and locking of the item fields and panels.
namespace FieldLook {

void setBackground(QWidget* widget, const QColor& color);
void setTextColor(QWidget* widget, const QColor& color);
// The background of a text or list box.
void setBase(QWidget* widget, const QColor& color);
// Locks a line or text box against typing and gives it its background.
void lock(QWidget* field, bool locked, const QColor& background);

} // namespace FieldLook
