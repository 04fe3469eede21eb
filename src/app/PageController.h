#pragma once

#include "common/BrowseUi.h"
#include "common/SettingsUi.h"
#include "common/WindowUi.h"

#include <QObject>
#include <QUrl>

#include <functional>

class AccessGate;
class EditMode;
class QKeyEvent;
struct Services;

// The page button, the web links, help and the function keys.
class PageController : public QObject {
    Q_OBJECT
public:
    // buildSettingsPage makes the settings page the first time it is opened.
    PageController(const Services& services, EditMode& mode, const WindowUi& window,
                   const BrowseUi& browse, std::function<SettingsUi()> buildSettingsPage,
                   AccessGate& gate, QObject* parent);

    // The page button: opens the settings page behind the gate, or leaves it.
    void switchPage();
    bool settingsPageShown() const;

    void openProductPage();
    void openBrandPage();
    void openForum();
    void openNotice();
    void openWebSearch();
    void openHelp();

    // The address of the web search for an item name.
    QUrl webSearchUrl(const QString& itemName) const;
    // Key release anywhere in the window (F1 to F4); true when handled.
    bool keyReleased(QKeyEvent* event);
    // True for the keys keyReleased() acts on; their presses are kept from
    // the controls (a list would open on F4).
    static bool isFunctionKey(const QKeyEvent* event);

Q_SIGNALS:
    // The settings page is now shown (its tree is to be filled).
    void settingsPageOpened();
    // The settings page was left: the window is to be loaded again.
    void browsePageRequested();
    // F4: the user asks to end the program.
    void closeRequested();

private:
    void attachSettingsPage();
    QString setting(const QString& key, const QString& fallback) const;
    void open(const QUrl& url);

    const Services& m_services;
    EditMode& m_mode;
    WindowUi m_window;
    BrowseUi m_browse;
    std::function<SettingsUi()> m_buildSettingsPage;
    SettingsUi m_settings; // empty until the page is first opened
    AccessGate& m_gate;
};
