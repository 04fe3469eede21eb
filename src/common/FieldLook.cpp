/*
 * Changes colours through each widget's own palette, so only the roles that are set change and the
 * others stay as the widget had them. lock() also toggles read-only on line and plain-text boxes.
 */
#include "common/FieldLook.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace FieldLook {

void setBackground(QWidget* widget, const QColor& color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Base, color);
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
    // Without auto-fill, a plain widget does not paint its Window colour.
    widget->setAutoFillBackground(true);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
}

void setBase(QWidget* widget, const QColor& color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Base, color);
    widget->setPalette(pal);
}

void lock(QWidget* field, bool locked, const QColor& background)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setReadOnly(locked);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(field))
        text->setReadOnly(locked);
    // Any other kind of widget only gets the background, and the colour is set whether the field
    // is locked or not.
    setBase(field, background);
}

} // namespace FieldLook
