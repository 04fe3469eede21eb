/*
 * Drives the window's page button, the outward web links, help and the F1 to F4 keys. The
 * constructor wires the controls that exist from the start. The settings page's labels are wired
 * only once that page is first built through the supplied factory. Which page is shown is read
 * back from the page button's caption rather than kept in a flag, so switchPage() must keep that
 * caption in step. Each web address comes from a setting, or from a built-in default when the
 * setting is empty, and is handed to the shell without checking the outcome.
 */
#include "app/PageController.h"

#include "common/AccessGate.h"
#include "common/AppInfo.h"
#include "common/ClickLabel.h"
#include "common/EditMode.h"
#include "common/FieldLook.h"
#include "controls/XPButton.h"
#include "platform/AppPaths.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/Shell.h"

#include <QAbstractButton>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// The page button's caption while the browse page is shown. settingsPageShown() compares against
// exactly this text, so changing it, or the caption set by switchPage(), changes which branch
// switchPage() takes.
const QString BrowseCaption = QStringLiteral("系统管理");

// Neutral addresses; a collector may point them elsewhere in the settings.
const QString DefaultMakerSite = QStringLiteral("https://xiulan.example.org/");
// Fallbacks used by setting() when the stored value is empty. openProductPage() and openForum()
// append a relative path to them, which is why they end in a slash.
const QString DefaultBrandSite = QStringLiteral("https://collect.example.org/");
// This default already holds a query, so webSearchUrl() joins the word with "&" rather than "?".
const QString DefaultSearch = QStringLiteral("https://www.baidu.com/baidu?tn=xiulan");

// The page button's picture: one on the browse page, another on the settings page.
void setPicture(QAbstractButton* button, const QString& path)
{
    // An XPButton takes a ButtonPicture made from the file; any other button gets a plain icon
    // from the same path.
    if (auto* xp = qobject_cast<XPButton*>(button))
        xp->setPicture(ButtonPicture::fromFile(path));
    else
        button->setIcon(QIcon(path));
}

// BrowsePicture is set on the page button while the browse page is shown, SettingsPicture while
// the settings page is shown.
const QString BrowsePicture = QStringLiteral(":/buttons/manage.svg");
const QString SettingsPicture = QStringLiteral(":/icons/page-done.svg");

} // namespace

// Only controls present from the start are connected here; the settings page's labels are
// connected in attachSettingsPage(). The UI structs are stored by value, so the controller keeps
// its own copies of their widget pointers.
PageController::PageController(const Services& services, EditMode& mode, const WindowUi& window,
                               const BrowseUi& browse,
                               std::function<SettingsUi()> buildSettingsPage, AccessGate& gate,
                               QObject* parent)
    : QObject(parent), m_services(services), m_mode(mode), m_window(window), m_browse(browse),
      m_buildSettingsPage(std::move(buildSettingsPage)), m_gate(gate)
{
    const WindowUi& w = m_window;
    connect(w.pageButton, &QAbstractButton::clicked, this, &PageController::switchPage);
    connect(w.helpButton, &QAbstractButton::clicked, this, &PageController::openHelp);
    connect(w.forumButton, &QAbstractButton::clicked, this, &PageController::openForum);
    connect(w.homePageImage, &ClickLabel::clicked, this, &PageController::openProductPage);
    connect(w.noticeLabel, &ClickLabel::clicked, this, &PageController::openNotice);
    connect(m_browse.item.webSearchLabel, &ClickLabel::clicked, this,
            &PageController::openWebSearch);
    // The tooltip is rebuilt on each hover, so it always names the text currently in the item's
    // name box.
    connect(m_browse.item.webSearchLabel, &ClickLabel::hovered, this, [this] {
        m_browse.item.webSearchLabel->setToolTip(
            QStringLiteral("到百度搜索关于“%1”的更多内容").arg(m_browse.item.nameEdit->text()));
    });
}

void PageController::attachSettingsPage()
{
    // Reached only from switchPage() while m_settings.page is still null. The factory builds the
    // widgets, and the returned struct replaces the empty one, so this runs once.
    m_settings = m_buildSettingsPage();
    const SettingsUi& s = m_settings;
    connect(s.homePageImage, &ClickLabel::clicked, this, &PageController::openProductPage);
    connect(s.versionLabel, &ClickLabel::clicked, this, &PageController::openProductPage);
    connect(s.brandImage, &ClickLabel::clicked, this, &PageController::openBrandPage);
    // The version text looks like a link while the pointer is on it.
    auto highlight = [this] {
        // Turns the version text blue on hover; this controller never sets the colour back.
        FieldLook::setTextColor(m_settings.versionLabel, QColor(0, 0, 192));
    };
    connect(s.versionLabel, &ClickLabel::hovered, this, highlight);
    connect(s.homePageImage, &ClickLabel::hovered, this, highlight);
}

QString PageController::setting(const QString& key, const QString& fallback) const
{
    // An empty stored value counts as unset, so a setting cleared to empty text falls back to the
    // default.
    const QString value = m_services.settings->value(key);
    return value.isEmpty() ? fallback : value;
}

void PageController::open(const QUrl& url)
{
    // The outcome is not examined: a missing browser shows nothing.
    m_services.shell->open(url);
}

bool PageController::settingsPageShown() const
{
    // Any caption other than BrowseCaption, including one changed elsewhere, counts as the
    // settings page being shown.
    return m_window.pageButton->text() != BrowseCaption;
}

void PageController::switchPage()
{
    // The gate is asked in both directions, so when it refuses, leaving the settings page is
    // blocked as well.
    if (!m_gate.pass())
        return;
    const WindowUi& w = m_window;
    if (!settingsPageShown()) {
        if (!m_settings.page)
            attachSettingsPage();
        setPicture(w.pageButton, SettingsPicture);
        w.pageButton->setText(QStringLiteral("完成管理"));
        w.pageButton->setToolTip(QStringLiteral("确定完成并退出系统管理"));
        m_mode.set(EditMode::Settings);
        w.titleLabel->setText(QStringLiteral("=== 系统设置与管理 ==="));
        FieldLook::setTextColor(w.titleLabel, AppInfo::titleBlue());
        const BrowseUi& b = m_browse;
        // Emitted before the pages swap, so receivers fill the settings page while it is still
        // hidden.
        Q_EMIT settingsPageOpened();
        b.page->hide();
        m_settings.page->show();
    } else {
        // This branch only resets the button. It neither swaps the pages nor changes the mode or
        // the title; that is left to the receiver of browsePageRequested().
        setPicture(w.pageButton, BrowsePicture);
        w.pageButton->setText(BrowseCaption);
        w.pageButton->setToolTip(QStringLiteral("系统设置与管理"));
        Q_EMIT browsePageRequested();
    }
}

void PageController::openProductPage()
{
    open(QUrl(setting(QStringLiteral("MakerSite"), DefaultMakerSite) +
              QStringLiteral("soft/XLSC/")));
}

void PageController::openBrandPage()
{
    open(QUrl(setting(QStringLiteral("BrandSite"), DefaultBrandSite)));
}

void PageController::openForum()
{
    open(QUrl(setting(QStringLiteral("BrandSite"), DefaultBrandSite) +
              QStringLiteral("forum/?boardid=28")));
}

void PageController::openNotice()
{
    open(QUrl(setting(QStringLiteral("MakerSite"), DefaultMakerSite)));
}

QUrl PageController::webSearchUrl(const QString& itemName) const
{
    // The separator depends on whether the address already has a "?". A name "a b" is appended as
    // word=a%20b. fromEncoded takes the bytes as they are, so the percent-encoding is not applied
    // twice.
    QByteArray address = setting(QStringLiteral("WebSearch"), DefaultSearch).toUtf8();
    address += address.contains('?') ? "&word=" : "?word=";
    // Every character of the name reaches the search as typed, percent-encoded.
    address += QUrl::toPercentEncoding(itemName);
    return QUrl::fromEncoded(address);
}

void PageController::openWebSearch()
{
    open(webSearchUrl(m_browse.item.nameEdit->text()));
}

void PageController::openHelp()
{
    const QString& manual = m_services.helpPath;
    // A non-empty helpPath wins. Otherwise the manual is help/index.html under the application
    // path; the trailing slash is removed first, so the join gives a single slash.
    open(QUrl::fromLocalFile(manual.isEmpty() ? AppPaths::withoutTrailingSlash(m_services.appPath) +
                                                    QStringLiteral("/help/index.html")
                                              : manual));
}

bool PageController::isFunctionKey(const QKeyEvent* event)
{
    // Only bare F1 to F4 count. With Shift, Ctrl or any other modifier held, the press goes on to
    // the controls.
    if (event->modifiers() != Qt::NoModifier)
        return false;
    const int key = event->key();
    return key == Qt::Key_F1 || key == Qt::Key_F2 || key == Qt::Key_F3 || key == Qt::Key_F4;
}

bool PageController::keyReleased(QKeyEvent* event)
{
    // Auto-repeat releases are ignored, so holding a key down acts once, on the real release.
    if (event->modifiers() != Qt::NoModifier || event->isAutoRepeat())
        return false;
    switch (event->key()) {
    case Qt::Key_F1:
        openHelp();
        return true;
    case Qt::Key_F2:
        openProductPage();
        return true;
    case Qt::Key_F3:
        openForum();
        return true;
    case Qt::Key_F4:
        // F4 does not close anything here; it only asks through closeRequested().
        Q_EMIT closeRequested();
        return true;
    default:
        return false;
    }
}
