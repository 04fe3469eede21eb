#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;
class AccessGate;
class Collection;
class EditMode;
class ImportWindow;
struct Services;

// Bringing a collection in from a CSV or Excel file: the command "导入藏品…"
// (Ctrl+I), the administrator's gate before it, the file dialog and the
// import window.
class ImportController : public QObject {
    Q_OBJECT
public:
    ImportController(const Services& services, Collection& collection, AccessGate& gate,
                     const EditMode& mode, QWidget* window, QObject* parent);

    // Asks for the file behind the gate, then opens the import window on it.
    void start();
    // Opens the import window on path (window modal, without waiting for it).
    void open(const QString& path);

    // From browsing or the settings page with a collection open; never while
    // an item is added or modified.
    bool available() const;

    QAction* action() const { return m_action; }
    // The window on show, nullptr when none.
    ImportWindow* window() const;

Q_SIGNALS:
    // An import was written (categoriesMade of them new); the collection
    // announced its items and categories itself.
    void imported(qint64 categoriesMade);

private:
    void updateAction();
    QString startFolder() const;

    const Services& m_services;
    Collection& m_collection;
    AccessGate& m_gate;
    const EditMode& m_mode;
    QWidget* m_window;
    QAction* m_action = nullptr;
    QPointer<ImportWindow> m_importWindow;
};
