/*
 * Wires one window-opening command into the main window. The constructor builds the QAction, adds
 * it to the main window, and keeps its enabled state in step with the edit mode and with the
 * collection opening or closing. A trigger calls open, which checks availability again. The first
 * time, open makes the window through the factory; after that it shows the same window, raises it
 * and activates it.
 */
#include "common/WindowCommand.h"

#include "common/EditMode.h"
#include "store/collection/Collection.h"

#include <QAction>
#include <QWidget>

WindowCommand::WindowCommand(const QString& text, const QString& objectName,
                             const QKeySequence& shortcut, Collection& collection,
                             const EditMode& mode, QWidget* mainWindow, Make make, QObject* parent)
    : QObject(parent), m_collection(collection), m_mode(mode), m_make(std::move(make))
{
    m_action = new QAction(text, mainWindow);
    m_action->setObjectName(objectName);
    m_action->setShortcut(shortcut);
    // With WindowShortcut, the key works only while the main window is the active window.
    m_action->setShortcutContext(Qt::WindowShortcut);
    m_action->setShortcutVisibleInContextMenu(true);
    mainWindow->addAction(m_action);
    connect(m_action, &QAction::triggered, this, &WindowCommand::open);
    connect(&m_mode, &EditMode::changed, this, &WindowCommand::updateAction);
    connect(&m_collection, &Collection::opened, this, &WindowCommand::updateAction);
    connect(&m_collection, &Collection::closed, this, &WindowCommand::updateAction);
    // Sets the first enabled state, since none of the connected signals has fired yet.
    updateAction();
}

bool WindowCommand::available() const
{
    return m_collection.isOpen() && (m_mode.isBrowsing() || m_mode.kind() == EditMode::Settings);
}

void WindowCommand::updateAction()
{
    m_action->setEnabled(available());
}

void WindowCommand::open()
{
    // open is public and can be called directly, not only through the enabled action, so
    // availability is checked here as well.
    if (!available())
        return;
    // m_opened is a QPointer, so it reads null once the window has been deleted, and the next use
    // then makes a fresh window.
    if (!m_opened)
        m_opened = m_make();
    m_opened->show();
    m_opened->raise();
    m_opened->activateWindow();
}
