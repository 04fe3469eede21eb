#pragma once

#include <QObject>
#include <QUrl>

class QKeyEvent;
struct MainContext;

// The page button, the web links, help and the function keys.
class PageController : public QObject {
    Q_OBJECT
public:
    PageController(MainContext& ctx, QObject* parent);

    // XPButton9: opens the settings page behind the gate, or leaves it.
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

private:
    QString setting(const QString& key, const QString& fallback) const;
    void open(const QUrl& url);

    MainContext& m_ctx;
};
