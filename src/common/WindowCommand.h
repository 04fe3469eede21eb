#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QWidget;
class Collection;
class EditMode;

// A command that opens a window of its own beside the main window: its
// action with a shortcut, usable with a collection open and never while an
// item is added or modified; the window is made on first use, later brought
// to the front.
class WindowCommand : public QObject {
    Q_OBJECT
public:
    using Make = std::function<QWidget*()>;

    WindowCommand(const QString& text, const QString& objectName, const QKeySequence& shortcut,
                  Collection& collection, const EditMode& mode, QWidget* mainWindow, Make make,
                  QObject* parent);

    bool available() const;
    void open();

    QAction* action() const { return m_action; }
    // The window, nullptr before it was first opened.
    QWidget* opened() const { return m_opened; }

private:
    void updateAction();

    Collection& m_collection;
    const EditMode& m_mode;
    Make m_make;
    QAction* m_action = nullptr;
    QPointer<QWidget> m_opened;
};
