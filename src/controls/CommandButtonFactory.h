#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

// Makes the main window's command buttons (XPButton1 ... XPButton99) by
// object name, with their captions, tips and pictures. The main window uses
// only clicked(), the caption, the tip and the enabled state.
namespace CommandButtonFactory {

QAbstractButton* create(const QString& objectName, QWidget* parent);

} // namespace CommandButtonFactory
