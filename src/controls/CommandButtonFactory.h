#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

// Makes the main window's command buttons by object name: an XPButton loaded from the form
// description kept in the resources (:/forms/frmMain.buttons), with its caption, tip, picture and
// pointer. The main window uses only clicked(), the caption, the tip and the
// enabled state.
namespace CommandButtonFactory {

QAbstractButton* create(const QString& objectName, QWidget* parent);

} // namespace CommandButtonFactory
